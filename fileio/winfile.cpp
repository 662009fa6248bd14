// The file access of Windows, through the system's own calls: every failure
// is seen with its error code, a file another program holds open is named as
// such, and a replacement keeps the file's access control list and
// attributes. Every name is used in its long form (\\?\), so that no length
// the file system takes is refused.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include "fileio/fileio.h"

#include "fileio/faults.h"
#include "fileio/platformshared.h"

#include <QDir>

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vantrel {
namespace {

// --- Names and reasons ---

// The name in the form every call below takes: absolute, native
// separators, with the prefix that lifts the length limit of MAX_PATH.
// Device names (\\.\) are left as they are.
std::wstring longName(const QString& path) {
    const std::wstring native = QDir::toNativeSeparators(path).toStdWString();
    if (native.rfind(L"\\\\?\\", 0) == 0 || native.rfind(L"\\\\.\\", 0) == 0) {
        return native;
    }
    const DWORD length = ::GetFullPathNameW(native.c_str(), 0, nullptr, nullptr);
    if (length == 0) {
        return native;
    }
    std::wstring full(length, L'\0');
    const DWORD written = ::GetFullPathNameW(native.c_str(), length, full.data(), nullptr);
    if (written == 0 || written >= length) {
        return native;
    }
    full.resize(written);
    // A device name (NUL, COM1) comes back as a device path.
    if (full.rfind(L"\\\\.\\", 0) == 0 || full.rfind(L"\\\\?\\", 0) == 0) {
        return full;
    }
    if (full.rfind(L"\\\\", 0) == 0) {
        return L"\\\\?\\UNC\\" + full.substr(2);
    }
    return L"\\\\?\\" + full;
}

// A device of the device namespace (\\.\NUL, \\.\COM1), no file on a disk.
bool isDevice(const std::wstring& name) {
    constexpr std::wstring_view kDevices = L"\\\\.\\";
    return name.rfind(kDevices, 0) == 0 && name.find(L'\\', kDevices.size()) == std::wstring::npos;
}

// A long name as the user knows it, without the prefix.
QString shownName(const std::wstring& name) {
    if (name.rfind(L"\\\\?\\UNC\\", 0) == 0) {
        return QStringLiteral("\\\\") + QString::fromStdWString(name.substr(8));
    }
    return QString::fromStdWString(name.rfind(L"\\\\?\\", 0) == 0 ? name.substr(4) : name);
}

// The folder part of a long name, with its final separator.
std::wstring folderOf(const std::wstring& name) {
    return name.substr(0, name.find_last_of(L'\\') + 1);
}

std::wstring leafOf(const std::wstring& name) {
    return name.substr(name.find_last_of(L'\\') + 1);
}

// The system's text for an error code, without the full stop, so that it
// reads inside a sentence; never empty.
QString systemText(DWORD error) {
    wchar_t* text = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    QString reason =
        length > 0 ? QString::fromWCharArray(text, static_cast<int>(length)).trimmed() : QString();
    ::LocalFree(text);
    while (reason.endsWith(QLatin1Char('.'))) {
        reason.chop(1);
    }
    return reason.isEmpty() ? QStringLiteral("system error %1").arg(error) : reason;
}

bool isInUse(DWORD error) {
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION ||
           error == ERROR_USER_MAPPED_FILE;
}

bool isMissing(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

// The running game holds its executable open with read sharing only, so
// the likeliest holder of an .exe is the game itself.
QString inUseText(const QString& path) {
    const bool executable = path.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive);
    return executable ? QStringLiteral("is in use by another program (is the game running?)")
                      : QStringLiteral("is in use by another program");
}

// The cause of a failed operation: the injected fault or the system's.
struct Failure {
    DWORD error = ERROR_SUCCESS; // none for an injected fault
    QString reason;
};

// Asks the injector, then runs the call; a call reports failure by false
// with the thread's last error set.
template <class Call> std::optional<Failure> attempt(FileOp op, const QString& path, Call call) {
    if (fault::injected(op, path)) {
        return Failure{ERROR_SUCCESS, fault::injectedReason()};
    }
    if (call()) {
        return std::nullopt;
    }
    const DWORD error = ::GetLastError();
    return Failure{error, isInUse(error) ? inUseText(path) : systemText(error)};
}

// A file held open by another program cannot be written now, whichever
// step found it so.
FileError inUse(const QString& path, const Failure& why) {
    return makeFileError(FileErrorKind::NotWritable, path,
                         QStringLiteral("%1; nothing was written").arg(why.reason));
}

FileError nothingWritten(FileErrorKind kind, const QString& path, const QString& what,
                         const Failure& why) {
    if (isInUse(why.error)) {
        return inUse(path, why);
    }
    return makeFileError(kind, path,
                         QStringLiteral("%1 (%2); nothing was written").arg(what, why.reason));
}

FileError notFound(const QString& path) {
    return makeFileError(FileErrorKind::NotFound, path, QStringLiteral("no such file"));
}

// --- Handles and what they tell of their file ---

class Handle {
public:
    Handle() = default;
    explicit Handle(HANDLE handle)
        : m_handle(handle) {}
    ~Handle() { reset(); }
    Handle(Handle&& other) noexcept
        : m_handle(std::exchange(other.m_handle, INVALID_HANDLE_VALUE)) {}
    Handle& operator=(Handle&& other) noexcept {
        if (this != &other) {
            reset();
            m_handle = std::exchange(other.m_handle, INVALID_HANDLE_VALUE);
        }
        return *this;
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

    HANDLE get() const { return m_handle; }
    bool valid() const { return m_handle != INVALID_HANDLE_VALUE; }
    // Closes now and says whether the system reported the close as done.
    bool close() {
        const HANDLE handle = std::exchange(m_handle, INVALID_HANDLE_VALUE);
        return handle == INVALID_HANDLE_VALUE || ::CloseHandle(handle) != 0;
    }

private:
    void reset() {
        if (valid()) {
            ::CloseHandle(m_handle);
            m_handle = INVALID_HANDLE_VALUE;
        }
    }
    HANDLE m_handle = INVALID_HANDLE_VALUE;
};

Handle openExisting(const std::wstring& name, DWORD access, DWORD share) {
    return Handle(::CreateFileW(name.c_str(), access, share, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
}

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// While the file is read or copied no other program may write it, so that
// what is read is one state of the file; renaming it stays possible, and
// the check before the replacement sees it.
constexpr DWORD kShareNoWriters = FILE_SHARE_READ | FILE_SHARE_DELETE;

// Which file a handle is, and the state of its content as far as the
// system tells: any write or change of metadata moves the change time,
// whatever it does to the size and the modification time.
struct FileState {
    DWORD volume = 0;
    std::uint64_t index = 0;
    qint64 size = 0;
    DWORD attributes = 0;
    LARGE_INTEGER lastWrite{};
    LARGE_INTEGER change{};
};

std::optional<FileState> stateOf(HANDLE handle) {
    BY_HANDLE_FILE_INFORMATION info{};
    FILE_BASIC_INFO basic{};
    if (!::GetFileInformationByHandle(handle, &info) ||
        !::GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic)) {
        return std::nullopt;
    }
    FileState state;
    state.volume = info.dwVolumeSerialNumber;
    state.index = (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
    state.size = static_cast<qint64>((std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow);
    state.attributes = info.dwFileAttributes;
    state.lastWrite = basic.LastWriteTime;
    state.change = basic.ChangeTime;
    return state;
}

bool sameFile(const FileState& a, const FileState& b) {
    return a.volume == b.volume && a.index == b.index;
}

bool sameFileUnchanged(const FileState& a, const FileState& b) {
    return sameFile(a, b) && a.size == b.size && a.lastWrite.QuadPart == b.lastWrite.QuadPart &&
           a.change.QuadPart == b.change.QuadPart;
}

// Only a file on a disk holds the editor's data: a pipe or a device (NUL,
// COM1) has no content of its own.
QString notAFileReason(DWORD attributes) {
    return (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
               ? QStringLiteral("is a folder")
               : QStringLiteral("is not a regular file");
}

bool isDiskFile(HANDLE handle) {
    return ::GetFileType(handle) == FILE_TYPE_DISK;
}

// The name the system resolves the open file to, through any links: the
// file that a replacement must replace.
std::optional<std::wstring> finalName(HANDLE handle) {
    const DWORD length = ::GetFinalPathNameByHandleW(handle, nullptr, 0, FILE_NAME_NORMALIZED);
    if (length == 0) {
        return std::nullopt;
    }
    std::wstring name(length, L'\0');
    const DWORD written =
        ::GetFinalPathNameByHandleW(handle, name.data(), length, FILE_NAME_NORMALIZED);
    if (written == 0 || written >= length) {
        return std::nullopt;
    }
    name.resize(written);
    return name;
}

// Reads or writes exactly size bytes at offset; false with the last error
// set otherwise, to `stalled` when no byte moves (the file ends first, the
// disk is full).
template <class Byte, class Transfer>
bool transferAt(Byte* bytes, qint64 size, qint64 offset, DWORD stalled, Transfer transfer) {
    constexpr qint64 kMaxChunk = qint64{1} << 30;
    while (size > 0) {
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(offset) & 0xFFFFFFFFu);
        at.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(offset) >> 32);
        DWORD done = 0;
        if (!transfer(bytes, static_cast<DWORD>(std::min(size, kMaxChunk)), &done, &at)) {
            return false;
        }
        if (done == 0) {
            ::SetLastError(stalled);
            return false;
        }
        bytes += done;
        size -= done;
        offset += done;
    }
    return true;
}

bool readAt(HANDLE handle, char* bytes, qint64 size, qint64 offset) {
    return transferAt(bytes, size, offset, ERROR_HANDLE_EOF,
                      [handle](char* b, DWORD n, DWORD* done, OVERLAPPED* at) {
                          return ::ReadFile(handle, b, n, done, at) != 0;
                      });
}

bool writeAt(HANDLE handle, const char* bytes, qint64 size, qint64 offset) {
    return transferAt(bytes, size, offset, ERROR_DISK_FULL,
                      [handle](const char* b, DWORD n, DWORD* done, OVERLAPPED* at) {
                          return ::WriteFile(handle, b, n, done, at) != 0;
                      });
}

constexpr qint64 kCopyBuffer = 64 * 1024;

// Copies the first size bytes through a small buffer, whatever the size.
bool copyContent(HANDLE from, HANDLE to, qint64 size) {
    std::vector<char> buffer(static_cast<std::size_t>(kCopyBuffer));
    for (qint64 offset = 0; offset < size; offset += kCopyBuffer) {
        const qint64 chunk = std::min(kCopyBuffer, size - offset);
        if (!readAt(from, buffer.data(), chunk, offset) ||
            !writeAt(to, buffer.data(), chunk, offset)) {
            return false;
        }
    }
    return true;
}

// --- Metadata ---

// The attributes a replacement carries over. The archive bit is set in any
// case: the content has changed since the last backup. Read-only files are
// refused before a replacement begins.
constexpr DWORD kKeptAttributes =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// Whether the file system keeps access control lists at all (FAT does not).
bool keepsAccessLists(HANDLE handle) {
    DWORD flags = 0;
    return ::GetVolumeInformationByHandleW(handle, nullptr, 0, nullptr, nullptr, &flags, nullptr,
                                           0) &&
           (flags & FILE_PERSISTENT_ACLS) != 0;
}

// Gives `to` the access control list of `from` and those of its attributes
// that are kept. ReplaceFileW merges both on Windows itself, but Wine's does
// not, and a copy gets neither; set here, they are kept everywhere.
bool copyMetadata(HANDLE from, HANDLE to, DWORD attributes, DWORD kept) {
    if (keepsAccessLists(from)) {
        DWORD needed = 0;
        ::GetKernelObjectSecurity(from, DACL_SECURITY_INFORMATION, nullptr, 0, &needed);
        std::vector<char> descriptor(std::max<DWORD>(needed, 1));
        if (!::GetKernelObjectSecurity(from, DACL_SECURITY_INFORMATION, descriptor.data(),
                                       static_cast<DWORD>(descriptor.size()), &needed) ||
            !::SetKernelObjectSecurity(to, DACL_SECURITY_INFORMATION, descriptor.data())) {
            return false;
        }
    }
    FILE_BASIC_INFO basic{}; // zero times: left as they are
    basic.FileAttributes = (attributes & kept) | FILE_ATTRIBUTE_ARCHIVE;
    return ::SetFileInformationByHandle(to, FileBasicInfo, &basic, sizeof basic) != 0;
}

// --- Temporary files and the leftovers of killed runs ---
//
// ".vantrel.<hash of the file's name>.<writer's process id>.<6 random
// characters>", as on every system: telling which file it belongs to and
// whether its writer still runs.

constexpr wchar_t kTempTag[] = L".vantrel.";
constexpr int kRandomLength = 6;
constexpr wchar_t kRandomAlphabet[] =
    L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

// FNV-1a over the name's UTF-8 bytes, as 8 hex digits.
std::wstring tempPrefix(const std::wstring& leaf) {
    std::uint32_t hash = 2166136261u;
    for (const char c : QString::fromStdWString(leaf).toUtf8()) {
        hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    }
    const QString hex = QString::number(hash, 16).rightJustified(8, QLatin1Char('0'));
    return kTempTag + hex.toStdWString() + L'.';
}

std::wstring randomPart() {
    static std::mt19937 generator{std::random_device{}() ^
                                  static_cast<unsigned>(::GetCurrentProcessId())};
    std::uniform_int_distribution<int> pick(0, static_cast<int>(std::size(kRandomAlphabet)) - 2);
    std::wstring part(kRandomLength, L'\0');
    for (wchar_t& c : part) {
        c = kRandomAlphabet[pick(generator)];
    }
    return part;
}

// The writer's process id when entry is exactly a temporary name of the
// file with this prefix.
std::optional<DWORD> writerOf(const std::wstring& entry, const std::wstring& prefix) {
    if (entry.rfind(prefix, 0) != 0) {
        return std::nullopt;
    }
    const std::wstring rest = entry.substr(prefix.size());
    const std::size_t dot = rest.find(L'.');
    if (dot == 0 || dot == std::wstring::npos || dot > 10 || rest[0] == L'0' ||
        rest.size() != dot + 1 + kRandomLength) {
        return std::nullopt;
    }
    std::uint64_t pid = 0;
    for (std::size_t i = 0; i < dot; ++i) {
        if (rest[i] < L'0' || rest[i] > L'9') {
            return std::nullopt;
        }
        pid = pid * 10 + static_cast<std::uint64_t>(rest[i] - L'0');
    }
    for (std::size_t i = dot + 1; i < rest.size(); ++i) {
        if (std::wstring_view(kRandomAlphabet).find(rest[i]) == std::wstring_view::npos) {
            return std::nullopt;
        }
    }
    if (pid > 0xFFFFFFFFu) {
        return std::nullopt;
    }
    return static_cast<DWORD>(pid);
}

bool writerIsGone(DWORD pid) {
    if (pid == ::GetCurrentProcessId()) {
        return false;
    }
    const HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (process != nullptr) {
        DWORD code = 0;
        const bool ended = ::GetExitCodeProcess(process, &code) && code != STILL_ACTIVE;
        ::CloseHandle(process);
        return ended;
    }
    return ::GetLastError() == ERROR_INVALID_PARAMETER; // no such process
}

// Removes the temporary files of runs on this file whose writers have
// ended: plain files of exactly our pattern only. Nothing depends on it, so
// any failure here just leaves them.
void removeLeftovers(const std::wstring& folder, const std::wstring& prefix) {
    WIN32_FIND_DATAW entry{};
    const std::wstring pattern = folder + prefix + L'*';
    const HANDLE search = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &entry,
                                             FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) {
        return;
    }
    std::vector<std::wstring> gone;
    do {
        const std::optional<DWORD> writer = writerOf(entry.cFileName, prefix);
        constexpr DWORD kNotPlain = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
        if (writer && (entry.dwFileAttributes & kNotPlain) == 0 && writerIsGone(*writer)) {
            gone.emplace_back(entry.cFileName);
        }
    } while (::FindNextFileW(search, &entry));
    ::FindClose(search);
    for (const std::wstring& leftover : gone) {
        ::DeleteFileW((folder + leftover).c_str());
    }
}

// Deletes a file of ours; a read-only mark (which a copy may carry) is
// taken off first.
void removeFile(const std::wstring& name) {
    if (!::DeleteFileW(name.c_str()) && ::GetLastError() == ERROR_ACCESS_DENIED &&
        ::SetFileAttributesW(name.c_str(), FILE_ATTRIBUTE_NORMAL)) {
        ::DeleteFileW(name.c_str());
    }
}

// A temporary file beside the file it is written for, open to this process
// alone, and removed when it goes away unless it has been renamed meanwhile.
class TempFile {
public:
    TempFile() = default;
    ~TempFile() {
        m_handle.close();
        if (!m_name.empty()) {
            removeFile(m_name);
        }
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    // Creates a new temporary file for the file of this long name; false
    // with the last error set when that fails.
    bool create(const std::wstring& target) {
        const std::wstring folder = folderOf(target);
        const std::wstring prefix = tempPrefix(leafOf(target));
        // A run killed inside ReplaceFileW may have left the original under
        // a backup name and nothing under its own: then a leftover may be
        // the only copy, and all are kept.
        if (::GetFileAttributesW(target.c_str()) != INVALID_FILE_ATTRIBUTES) {
            removeLeftovers(folder, prefix);
        }
        m_prefix = folder + prefix + std::to_wstring(::GetCurrentProcessId()) + L'.';
        constexpr int kAttempts = 64;
        for (int i = 0; i < kAttempts; ++i) {
            const std::wstring candidate = freshName();
            m_handle = Handle(::CreateFileW(candidate.c_str(),
                                            GENERIC_READ | GENERIC_WRITE | WRITE_DAC | DELETE, 0,
                                            nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
            if (m_handle.valid()) {
                m_name = candidate;
                return true;
            }
            const DWORD error = ::GetLastError();
            if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
                return false;
            }
        }
        return false;
    }
    HANDLE get() const { return m_handle.get(); }
    bool close() { return m_handle.close(); }
    const std::wstring& name() const { return m_name; }
    // Another name of the same pattern, which no file has.
    std::wstring freshName() const { return m_prefix + randomPart(); }
    // The file now has another name, which is not the temporary's to remove.
    void renamed() { m_name.clear(); }

private:
    Handle m_handle;
    std::wstring m_prefix; // the folder and the start of this process's names
    std::wstring m_name;   // once created
};

// A virus scanner or an indexer may hold a file for a moment, as it reads
// a file just written: a rename refused as in use or as denied is tried
// again for a short while before the holder counts as one that keeps it.
// done says when a failure is final whatever its error.
template <class Rename, class Done> bool renameWhileHeldBriefly(Rename rename, Done done) {
    constexpr int kTries = 20;
    constexpr DWORD kPauseMs = 100;
    for (int tried = 1;; ++tried) {
        if (rename()) {
            return true;
        }
        const DWORD error = ::GetLastError();
        const bool passing = isInUse(error) || error == ERROR_ACCESS_DENIED ||
                             error == ERROR_UNABLE_TO_REMOVE_REPLACED;
        if (!passing || done() || tried == kTries) {
            ::SetLastError(error);
            return false;
        }
        ::Sleep(kPauseMs);
    }
}

// Renames without replacing: a file that has the name meanwhile stays
// (ERROR_ALREADY_EXISTS). Windows syncs no folder; the rename is written
// through instead.
bool renameNoReplace(const std::wstring& from, const std::wstring& to, bool& taken) {
    if (::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH)) {
        return true;
    }
    const DWORD error = ::GetLastError();
    taken = error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS;
    ::SetLastError(error);
    return false;
}

// --- A copy under a new name ---

// One copy of an open file to a name that nothing has yet. The copy, once
// in place, can be taken away again while it is still the file this copy
// made.
class NewCopy {
public:
    NewCopy(const QString& from, HANDLE source, const FileState& original, const QString& to)
        : m_from(from)
        , m_source(source)
        , m_original(original)
        , m_to(to) {}
    NewCopy(const NewCopy&) = delete;
    NewCopy& operator=(const NewCopy&) = delete;

    // Whether anything has the name: a link there is a file there.
    FileError locate() {
        m_name = longName(m_to);
        m_exists = ::GetFileAttributesW(m_name.c_str()) != INVALID_FILE_ATTRIBUTES;
        const DWORD error = ::GetLastError();
        if (!m_exists && !isMissing(error)) {
            return failed(FileErrorKind::NotWritable, QStringLiteral("cannot be written"),
                          Failure{error, systemText(error)});
        }
        return {};
    }
    bool exists() const { return m_exists; }

    FileError make();

    // Removes the copy made, unless another file has its name by now.
    void takeAway() {
        if (m_inPlace) {
            Handle now = openExisting(m_name, FILE_READ_ATTRIBUTES, kShareAll);
            const std::optional<FileState> state = now.valid() ? stateOf(now.get()) : std::nullopt;
            if (state && sameFile(*state, m_made)) {
                now.close();
                removeFile(m_name);
            }
        }
        m_inPlace = false;
    }

private:
    FileError failed(FileErrorKind kind, const QString& what, const Failure& why) const {
        return makeFileError(kind, m_to, QStringLiteral("%1 (%2)").arg(what, why.reason));
    }

    QString m_from;
    HANDLE m_source;
    FileState m_original;
    QString m_to;
    std::wstring m_name;
    bool m_exists = false;
    TempFile m_temp;
    FileState m_made; // the copy, once synced
    bool m_inPlace = false;
};

// A copy keeps the read-only mark too: it is a file of its own, not a
// replacement that the mark would forbid.
constexpr DWORD kCopiedAttributes = kKeptAttributes | FILE_ATTRIBUTE_READONLY;

FileError NewCopy::make() {
    if (const std::optional<Failure> failure =
            attempt(FileOp::Open, m_to, [this] { return m_temp.create(m_name); })) {
        return failed(FileErrorKind::NotWritable,
                      QStringLiteral("cannot create a temporary file beside it"), *failure);
    }
    const std::optional<Failure> copyFailure = attempt(FileOp::Copy, m_to, [this] {
        return copyContent(m_source, m_temp.get(), m_original.size);
    });
    const std::optional<FileState> now = stateOf(m_source);
    if (!now || !sameFileUnchanged(*now, m_original)) {
        return makeFileError(FileErrorKind::Changed, m_to,
                             QStringLiteral("another program changed %1 while it was being copied")
                                 .arg(QDir::toNativeSeparators(m_from)));
    }
    if (copyFailure) {
        return failed(FileErrorKind::WriteFailed, QStringLiteral("copying failed"), *copyFailure);
    }
    if (const std::optional<Failure> failure = attempt(FileOp::Metadata, m_to, [this] {
            return copyMetadata(m_source, m_temp.get(), m_original.attributes, kCopiedAttributes);
        })) {
        return failed(FileErrorKind::WriteFailed,
                      QStringLiteral("giving it the original's metadata failed"), *failure);
    }
    std::optional<FileState> made;
    if (const std::optional<Failure> failure = attempt(FileOp::Sync, m_to, [&] {
            return ::FlushFileBuffers(m_temp.get()) && (made = stateOf(m_temp.get()));
        })) {
        return failed(FileErrorKind::WriteFailed, QStringLiteral("writing it to the disk failed"),
                      *failure);
    }
    m_made = *made;
    if (const std::optional<Failure> failure =
            attempt(FileOp::Close, m_to, [this] { return m_temp.close(); })) {
        return failed(FileErrorKind::WriteFailed,
                      QStringLiteral("closing the temporary file failed"), *failure);
    }
    bool taken = false;
    if (const std::optional<Failure> failure = attempt(FileOp::Rename, m_to, [&] {
            return renameWhileHeldBriefly(
                [&] { return renameNoReplace(m_temp.name(), m_name, taken); },
                [&] { return taken; });
        })) {
        return taken ? makeFileError(FileErrorKind::Changed, m_to,
                                     QStringLiteral("another program created it meanwhile; it "
                                                    "was left as it is"))
                     : failed(FileErrorKind::WriteFailed,
                              QStringLiteral("giving it its name failed"), *failure);
    }
    m_temp.renamed();
    m_inPlace = true;
    return {};
}

// --- The replacement ---

// One replacement of one file: the steps share the file as it was when the
// replacement began, the handles that keep other writers out of it, and the
// temporary file.
class Replacement final : public SourceFile {
public:
    explicit Replacement(const QString& path)
        : m_path(path) {}
    Replacement(const Replacement&) = delete;
    Replacement& operator=(const Replacement&) = delete;

    // Finds the file path names; exists then says whether there is one to
    // replace.
    FileError locate(ReplacePolicy policy);
    bool exists() const { return m_exists; }

    // Opens the existing file for reading, as the source of the copy.
    FileError openSource();
    // Proves the existing file writable by opening it for writing, which
    // also keeps every other writer out until the replacement. Without a
    // source, the file opened becomes the source of the metadata.
    FileError checkWritable();
    qint64 size() const override { return m_original.size; }
    // Reads the file the replacement copies.
    FileContent read(qint64 offset, qint64 length) const override;

    FileError createTemporary();
    FileError copySource();
    FileError writePatches(const std::vector<FilePatch>& patches);
    // Gives the temporary file its metadata, syncs and closes it.
    FileError complete();
    // Copies the file as it was to `to`, unless something has that name;
    // kept holds the copy made.
    FileError keepOriginal(const QString& to, std::optional<NewCopy>& kept);
    // Puts the temporary file in the file's place.
    FileError commit();

private:
    FileError failed(FileErrorKind kind, const QString& what, const Failure& why) const {
        return nothingWritten(kind, m_path, what, why);
    }
    FileError changed(const QString& what) const {
        return makeFileError(
            FileErrorKind::Changed, m_path,
            QStringLiteral("%1 while it was being updated; nothing was written").arg(what));
    }
    HANDLE source() const { return m_source.valid() ? m_source.get() : m_writable.get(); }
    bool replaceExisting(std::optional<FileError>& refused);

    QString m_path;
    std::wstring m_name; // the long name of the file to replace
    bool m_exists = false;
    Handle m_source;      // the existing file, for reading
    Handle m_writable;    // the existing file, opened for writing
    FileState m_original; // as it was when the replacement began
    TempFile m_temp;
};

FileError Replacement::locate(ReplacePolicy policy) {
    m_name = longName(m_path);
    if (isDevice(m_name)) {
        return makeFileError(
            FileErrorKind::NotWritable, m_path,
            QStringLiteral("cannot be written (%1)").arg(notAFileReason(INVALID_FILE_ATTRIBUTES)));
    }
    m_exists = ::GetFileAttributesW(m_name.c_str()) != INVALID_FILE_ATTRIBUTES;
    const DWORD error = ::GetLastError();
    if (!m_exists && !isMissing(error)) {
        return makeFileError(FileErrorKind::NotWritable, m_path,
                             isInUse(error)
                                 ? inUseText(m_path)
                                 : QStringLiteral("cannot be written (%1)").arg(systemText(error)));
    }
    if (!m_exists && policy == ReplacePolicy::ExistingOnly) {
        return notFound(m_path);
    }
    return {};
}

FileError Replacement::openSource() {
    std::optional<FileState> state;
    const std::optional<Failure> failure = attempt(FileOp::Open, m_path, [&] {
        m_source = openExisting(m_name, GENERIC_READ, kShareAll);
        return m_source.valid() && (state = stateOf(m_source.get()));
    });
    const auto cannot = [this](const QString& why) {
        return makeFileError(FileErrorKind::CannotOpen, m_path,
                             QStringLiteral("cannot be opened (%1)").arg(why));
    };
    if (failure && isMissing(failure->error)) {
        return notFound(m_path);
    }
    if (failure && isInUse(failure->error)) {
        return inUse(m_path, *failure);
    }
    const DWORD attributes = ::GetFileAttributesW(m_name.c_str());
    if (failure && attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        return cannot(notAFileReason(attributes));
    }
    if (failure) {
        return cannot(failure->reason);
    }
    if (!isDiskFile(m_source.get())) {
        return cannot(notAFileReason(state->attributes));
    }
    m_original = *state;
    return {};
}

FileError Replacement::checkWritable() {
    const auto cannot = [this](const QString& why) {
        return makeFileError(FileErrorKind::NotWritable, m_path,
                             QStringLiteral("cannot be written (%1)").arg(why));
    };
    Handle writable;
    std::optional<FileState> state;
    DWORD attributes = INVALID_FILE_ATTRIBUTES;
    bool refused = false;
    const std::optional<Failure> failure = attempt(FileOp::Open, m_path, [&] {
        // Asked first: a privileged process may open a read-only file for
        // writing, but a replacement would drop the mark's protection.
        attributes = ::GetFileAttributesW(m_name.c_str());
        refused = attributes != INVALID_FILE_ATTRIBUTES &&
                  (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY));
        if (refused) {
            return true;
        }
        writable = openExisting(m_name, GENERIC_READ | GENERIC_WRITE, kShareNoWriters);
        return writable.valid() && (state = stateOf(writable.get()));
    });
    if (failure && isMissing(failure->error)) {
        return notFound(m_path);
    }
    if (failure && isInUse(failure->error)) {
        return inUse(m_path, *failure);
    }
    if (failure) {
        return cannot(failure->reason);
    }
    if (refused && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        return cannot(notAFileReason(attributes));
    }
    if (refused) {
        return cannot(QStringLiteral("it is read-only"));
    }
    if (!isDiskFile(writable.get())) {
        return cannot(notAFileReason(attributes));
    }
    if (!m_source.valid()) {
        m_original = *state;
    } else if (!sameFile(*state, m_original)) {
        return makeFileError(FileErrorKind::Changed, m_path,
                             QStringLiteral("another program replaced it while it was being "
                                            "read; nothing was written"));
    }
    if (const std::optional<std::wstring> real = finalName(writable.get())) {
        m_name = *real;
    }
    m_writable = std::move(writable);
    return {};
}

FileContent Replacement::read(qint64 offset, qint64 length) const {
    FileContent content;
    content.size = m_original.size;
    const qint64 start = std::clamp<qint64>(offset, 0, content.size);
    content.data = QByteArray(std::clamp<qint64>(length, 0, content.size - start), '\0');
    bool endedEarly = false;
    if (const std::optional<Failure> failure = attempt(FileOp::Read, m_path, [&] {
            if (readAt(source(), content.data.data(), content.data.size(), start)) {
                return true;
            }
            endedEarly = ::GetLastError() == ERROR_HANDLE_EOF;
            return false;
        })) {
        content.data.clear();
        content.error = platform::readFailed(m_path, endedEarly, failure->reason);
    }
    return content;
}

FileError Replacement::createTemporary() {
    if (const std::optional<Failure> failure =
            attempt(FileOp::Open, m_path, [this] { return m_temp.create(m_name); })) {
        return failed(FileErrorKind::NotWritable,
                      QStringLiteral("cannot create a temporary file beside it"), *failure);
    }
    return {};
}

FileError Replacement::copySource() {
    if (const std::optional<Failure> failure = attempt(FileOp::Copy, m_path, [this] {
            return copyContent(source(), m_temp.get(), m_original.size);
        })) {
        return failed(FileErrorKind::WriteFailed, QStringLiteral("copying it failed"), *failure);
    }
    return {};
}

FileError Replacement::writePatches(const std::vector<FilePatch>& patches) {
    const std::optional<Failure> failure = attempt(FileOp::Write, m_path, [&] {
        return std::all_of(patches.begin(), patches.end(), [this](const FilePatch& patch) {
            return writeAt(m_temp.get(), patch.bytes.constData(), patch.bytes.size(), patch.offset);
        });
    });
    if (failure) {
        return failed(FileErrorKind::WriteFailed, QStringLiteral("writing failed"), *failure);
    }
    return {};
}

FileError Replacement::complete() {
    if (m_exists) {
        if (const std::optional<Failure> failure = attempt(FileOp::Metadata, m_path, [this] {
                return copyMetadata(source(), m_temp.get(), m_original.attributes, kKeptAttributes);
            })) {
            return failed(FileErrorKind::WriteFailed,
                          QStringLiteral("giving it the original's metadata failed"), *failure);
        }
    }
    if (const std::optional<Failure> failure = attempt(
            FileOp::Sync, m_path, [this] { return ::FlushFileBuffers(m_temp.get()) != 0; })) {
        return failed(FileErrorKind::WriteFailed, QStringLiteral("writing it to the disk failed"),
                      *failure);
    }
    if (const std::optional<Failure> failure =
            attempt(FileOp::Close, m_path, [this] { return m_temp.close(); })) {
        return failed(FileErrorKind::WriteFailed,
                      QStringLiteral("closing the temporary file failed"), *failure);
    }
    return {};
}

FileError Replacement::keepOriginal(const QString& to, std::optional<NewCopy>& kept) {
    kept.emplace(m_path, source(), m_original, to);
    FileError error = kept->locate();
    if (error.ok() && !kept->exists()) {
        error = kept->make();
    }
    if (!error.ok() || kept->exists()) {
        kept.reset();
    }
    return error;
}

// The file must still be the one the replacement began with (or still be
// absent), so that a change another program made meanwhile is refused, not
// lost. The replacement needs every handle on the file closed: the system
// will not rename over a file that is open.
FileError Replacement::commit() {
    m_source.close();
    m_writable.close();
    std::optional<FileError> refused;
    bool taken = false;
    const std::optional<Failure> failure = attempt(FileOp::Rename, m_path, [&] {
        return renameWhileHeldBriefly(
            [&] {
                return m_exists ? replaceExisting(refused)
                                : renameNoReplace(m_temp.name(), m_name, taken);
            },
            [&] { return refused || taken; });
    });
    if (taken) {
        refused = changed(QStringLiteral("another program created it"));
    }
    if (refused) {
        return *refused;
    }
    if (failure) {
        return failed(FileErrorKind::WriteFailed, QStringLiteral("replacing it failed"), *failure);
    }
    m_temp.renamed();
    return {};
}

bool Replacement::replaceExisting(std::optional<FileError>& refused) {
    {
        const Handle now = openExisting(m_name, FILE_READ_ATTRIBUTES, kShareAll);
        const DWORD error = ::GetLastError();
        const std::optional<FileState> state = now.valid() ? stateOf(now.get()) : std::nullopt;
        if (!now.valid() && isInUse(error)) {
            ::SetLastError(error);
            return false;
        }
        if (!state || !sameFileUnchanged(*state, m_original)) {
            refused = changed(QStringLiteral("another program changed it"));
            return false;
        }
    }
    // The original goes to a backup name of the temporary pattern on the
    // way: if the new file then cannot take its name, the original is there
    // to be put back, rather than gone. No flag lets a merge of the
    // attributes or the access control list fail silently.
    const std::wstring backup = m_temp.freshName();
    if (!::ReplaceFileW(m_name.c_str(), m_temp.name().c_str(), backup.c_str(), 0, nullptr,
                        nullptr)) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2 &&
            !::MoveFileExW(backup.c_str(), m_name.c_str(), MOVEFILE_WRITE_THROUGH)) {
            refused = makeFileError(
                FileErrorKind::WriteFailed, m_path,
                QStringLiteral("replacing it failed (%1), and putting the original back failed "
                               "(%2): it is kept as %3")
                    .arg(systemText(error), systemText(::GetLastError()), shownName(backup)));
        }
        ::SetLastError(error);
        return false;
    }
    removeFile(backup);
    return true;
}

using platform::firstFailure;

} // namespace

FileSpansContent readFileSpans(const QString& path, const std::vector<FileSpan>& spans) {
    FileSpansContent content;
    const std::wstring name = longName(path);
    Handle file = openExisting(name, GENERIC_READ, kShareNoWriters);
    const DWORD openError = ::GetLastError();
    if (!file.valid() && isMissing(openError)) {
        content.error = notFound(path);
        return content;
    }
    LARGE_INTEGER size{};
    const std::optional<Failure> failure = attempt(FileOp::Open, path, [&] {
        ::SetLastError(openError);
        return file.valid() && ::GetFileSizeEx(file.get(), &size);
    });
    if (failure && isInUse(failure->error)) {
        content.error = makeFileError(FileErrorKind::CannotOpen, path, failure->reason);
        return content;
    }
    const DWORD attributes = ::GetFileAttributesW(name.c_str());
    const bool folder =
        attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
    if (failure || !isDiskFile(file.get())) {
        const QString why = failure && !folder ? failure->reason : notAFileReason(attributes);
        content.error = makeFileError(FileErrorKind::CannotOpen, path,
                                      QStringLiteral("cannot be opened (%1)").arg(why));
        return content;
    }
    content.size = size.QuadPart;
    std::vector<QByteArray> data = platform::spanBuffers(spans, content.size);
    bool endedEarly = false;
    const std::optional<Failure> readFailure = attempt(FileOp::Read, path, [&] {
        for (std::size_t i = 0; i < spans.size(); ++i) {
            if (!readAt(file.get(), data[i].data(), data[i].size(), spans[i].offset)) {
                endedEarly = ::GetLastError() == ERROR_HANDLE_EOF;
                return false;
            }
        }
        return true;
    });
    if (readFailure) {
        content.error = platform::readFailed(path, endedEarly, readFailure->reason);
        return content;
    }
    content.data = std::move(data);
    return content;
}

FileError replaceFile(const QString& path, const QByteArray& data, ReplacePolicy policy) {
    Replacement r(path);
    return firstFailure({
        [&] { return r.locate(policy); },
        [&] { return r.exists() ? r.checkWritable() : FileError{}; },
        [&] { return r.createTemporary(); },
        [&] {
            return r.writePatches({{0, data}});
        },
        [&] { return r.complete(); },
        [&] { return r.commit(); },
    });
}

FileError replaceWithPatchedCopy(const QString& path, const PatchedCopyPlan& plan,
                                 bool* originalKept) {
    Replacement r(path);
    std::optional<NewCopy> original;
    const FileError error = firstFailure({
        [&] { return r.locate(ReplacePolicy::ExistingOnly); },
        [&] { return r.openSource(); },
        [&] { return plan.check ? plan.check(r) : FileError{}; },
        [&] { return r.checkWritable(); },
        [&] { return r.createTemporary(); },
        [&] { return r.copySource(); },
        [&] { return r.writePatches(plan.patches); },
        [&] { return r.complete(); },
        [&] {
            return plan.keepOriginalAt.isEmpty() ? FileError{}
                                                 : r.keepOriginal(plan.keepOriginalAt, original);
        },
        [&] { return r.commit(); },
    });
    if (original && !error.ok()) {
        original->takeAway();
    }
    if (originalKept != nullptr) {
        *originalKept = original && error.ok();
    }
    return error;
}

FileError copyToNewFile(const QString& from, const QString& to) {
    const std::wstring name = longName(from);
    Handle source;
    std::optional<FileState> original;
    const std::optional<Failure> failure = attempt(FileOp::Open, from, [&] {
        source = openExisting(name, GENERIC_READ, kShareNoWriters);
        return source.valid() && (original = stateOf(source.get()));
    });
    if (failure && isMissing(failure->error)) {
        return notFound(from);
    }
    if (failure && isInUse(failure->error)) {
        return makeFileError(FileErrorKind::CannotOpen, from, failure->reason);
    }
    if (failure || !isDiskFile(source.get())) {
        const DWORD attributes = ::GetFileAttributesW(name.c_str());
        const bool folder =
            attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
        const QString why = failure && !folder ? failure->reason : notAFileReason(attributes);
        return makeFileError(FileErrorKind::CannotOpen, from,
                             QStringLiteral("cannot be opened (%1)").arg(why));
    }
    NewCopy copy(from, source.get(), *original, to);
    if (FileError error = copy.locate(); !error.ok()) {
        return error;
    }
    if (copy.exists()) {
        return makeFileError(FileErrorKind::NotWritable, to,
                             QStringLiteral("already exists; it was left as it is"));
    }
    return copy.make();
}

} // namespace vantrel
