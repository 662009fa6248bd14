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
#include "fileio/platform.h"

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

using platform::Failure;
using platform::Outcome;
using platform::Why;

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
QString shownLongName(const std::wstring& name) {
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

platform::Handle openExisting(const std::wstring& name, DWORD access, DWORD share,
                              DWORD flags = FILE_ATTRIBUTE_NORMAL) {
    return platform::Handle(
        ::CreateFileW(name.c_str(), access, share, nullptr, OPEN_EXISTING, flags, nullptr));
}

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// While the file is read or copied no other program may write it, so that
// what is read is one state of the file; renaming it stays possible, and
// the check before the replacement sees it.
constexpr DWORD kShareNoWriters = FILE_SHARE_READ | FILE_SHARE_DELETE;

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

bool readBytesAt(HANDLE handle, char* bytes, qint64 size, qint64 offset) {
    return transferAt(bytes, size, offset, ERROR_HANDLE_EOF,
                      [handle](char* b, DWORD n, DWORD* done, OVERLAPPED* at) {
                          return ::ReadFile(handle, b, n, done, at) != 0;
                      });
}

bool writeBytesAt(HANDLE handle, const char* bytes, qint64 size, qint64 offset) {
    return transferAt(bytes, size, offset, ERROR_DISK_FULL,
                      [handle](const char* b, DWORD n, DWORD* done, OVERLAPPED* at) {
                          return ::WriteFile(handle, b, n, done, at) != 0;
                      });
}

constexpr qint64 kCopyBuffer = 64 * 1024;

// Copies the first size bytes through a small buffer, whatever the size.
bool copyBytes(HANDLE from, HANDLE to, qint64 size) {
    std::vector<char> buffer(static_cast<std::size_t>(kCopyBuffer));
    for (qint64 offset = 0; offset < size; offset += kCopyBuffer) {
        const qint64 chunk = std::min(kCopyBuffer, size - offset);
        if (!readBytesAt(from, buffer.data(), chunk, offset) ||
            !writeBytesAt(to, buffer.data(), chunk, offset)) {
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
bool copyMetadata(HANDLE from, HANDLE to, DWORD attributes, DWORD kept,
                  const LARGE_INTEGER* lastWrite) {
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
    if (lastWrite != nullptr) {
        basic.LastWriteTime = *lastWrite;
    }
    return ::SetFileInformationByHandle(to, FileBasicInfo, &basic, sizeof basic) != 0;
}

bool writerIsGone(DWORD pid) {
    const HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (process != nullptr) {
        DWORD code = 0;
        const bool ended = ::GetExitCodeProcess(process, &code) && code != STILL_ACTIVE;
        ::CloseHandle(process);
        return ended;
    }
    return ::GetLastError() == ERROR_INVALID_PARAMETER; // no such process
}

// Deletes a file of ours; a read-only mark (which a copy may carry) is
// taken off first.
void removeFile(const std::wstring& name) {
    if (!::DeleteFileW(name.c_str()) && ::GetLastError() == ERROR_ACCESS_DENIED &&
        ::SetFileAttributesW(name.c_str(), FILE_ATTRIBUTE_NORMAL)) {
        ::DeleteFileW(name.c_str());
    }
}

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
bool moveNoReplace(const std::wstring& from, const std::wstring& to, bool& taken) {
    if (::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH)) {
        return true;
    }
    const DWORD error = ::GetLastError();
    taken = error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS;
    ::SetLastError(error);
    return false;
}

// A copy keeps the read-only mark too: it is a file of its own, not a
// replacement that the mark would forbid.
constexpr DWORD kCopiedAttributes = kKeptAttributes | FILE_ATTRIBUTE_READONLY;

// --- From error codes to failures ---

Why whyOf(DWORD error) {
    if (isMissing(error)) {
        return Why::Missing;
    }
    if (isInUse(error)) {
        return Why::InUse;
    }
    if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) {
        return Why::Exists;
    }
    if (error == ERROR_ACCESS_DENIED) {
        return Why::Denied;
    }
    return Why::Other;
}

Failure systemFailure(DWORD error = ::GetLastError()) {
    return Failure{systemText(error), whyOf(error)};
}

// A call that reports failure by false with the thread's last error set.
template <class Call> Outcome result(Call call) {
    if (call()) {
        return std::nullopt;
    }
    return systemFailure();
}

struct HandleInfo {
    BY_HANDLE_FILE_INFORMATION file{};
    FILE_BASIC_INFO basic{};
};

std::optional<HandleInfo> infoOf(HANDLE handle) {
    HandleInfo info;
    if (!::GetFileInformationByHandle(handle, &info.file) ||
        !::GetFileInformationByHandleEx(handle, FileBasicInfo, &info.basic, sizeof info.basic)) {
        return std::nullopt;
    }
    return info;
}

FileStamp stampFrom(const HandleInfo& info) {
    FileStamp stamp;
    stamp.device = info.file.dwVolumeSerialNumber;
    stamp.index = (std::uint64_t{info.file.nFileIndexHigh} << 32) | info.file.nFileIndexLow;
    stamp.size = static_cast<qint64>((std::uint64_t{info.file.nFileSizeHigh} << 32) |
                                     info.file.nFileSizeLow);
    stamp.modified = info.basic.LastWriteTime.QuadPart;
    stamp.changed = info.basic.ChangeTime.QuadPart;
    return stamp;
}

std::wstring wide(const platform::NativeName& name) {
    return name.toStdWString();
}

std::wstring fullName(const platform::Folder& folder, const platform::NativeName& name) {
    return wide(folder.name + name);
}

// Why an open failed: a folder or a device is named as such.
Failure openFailure(const std::wstring& name, DWORD error) {
    const DWORD attributes = ::GetFileAttributesW(name.c_str());
    if (!isMissing(error) && !isInUse(error) && attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        return Failure{{}, Why::Folder};
    }
    return systemFailure(error);
}

// Opens a file on a disk and gives its stamp.
Outcome openDiskFile(const std::wstring& name, DWORD access, DWORD share, platform::Handle& file,
                     FileStamp& stamp) {
    file = openExisting(name, access, share);
    if (!file.valid()) {
        return openFailure(name, ::GetLastError());
    }
    if (!isDiskFile(file.get())) {
        return Failure{{}, Why::NotAFile};
    }
    const std::optional<HandleInfo> info = infoOf(file.get());
    if (!info) {
        return systemFailure();
    }
    if (info->file.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        return Failure{{}, Why::Folder};
    }
    stamp = stampFrom(*info);
    return std::nullopt;
}

} // namespace

namespace platform {

NativeHandle noHandle() {
    return INVALID_HANDLE_VALUE;
}

bool closeHandle(NativeHandle handle) {
    return ::CloseHandle(handle) != 0;
}

Outcome closeFile(Handle& file) {
    return result([&] { return file.close(); });
}

// --- Names ---

// Windows follows the links itself when the file is opened; the name
// opened for writing tells where they lead (openForWriting).
Outcome resolve(const QString& path, NativeName& folder, NativeName& name) {
    const std::wstring full = longName(path);
    if (isDevice(full)) {
        return Failure{{}, Why::NotAFile};
    }
    folder = QString::fromStdWString(folderOf(full));
    name = QString::fromStdWString(leafOf(full));
    return std::nullopt;
}

void split(const QString& path, NativeName& folder, NativeName& name) {
    const std::wstring full = longName(path);
    folder = QString::fromStdWString(folderOf(full));
    name = QString::fromStdWString(leafOf(full));
}

Outcome openFolder(Folder& folder) {
    const DWORD attributes = ::GetFileAttributesW(wide(folder.name).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return systemFailure();
    }
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        return systemFailure(ERROR_DIRECTORY);
    }
    return std::nullopt;
}

QString shownName(const Folder& folder, const NativeName& name) {
    return shownLongName(fullName(folder, name));
}

NativeName asciiName(const QByteArray& ascii) {
    return QString::fromLatin1(ascii);
}

QByteArray asAscii(const NativeName& name) {
    const bool ascii =
        std::all_of(name.begin(), name.end(), [](QChar c) { return c.unicode() < 128; });
    return ascii ? name.toLatin1() : QByteArray();
}

QByteArray hashedBytes(const NativeName& name) {
    return name.toUtf8();
}

// --- Entries ---

Outcome entryAt(const Folder& folder, const NativeName& name, Entry& entry) {
    const Handle file = openExisting(fullName(folder, name), FILE_READ_ATTRIBUTES, kShareAll,
                                     FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS);
    if (!file.valid()) {
        return systemFailure();
    }
    const std::optional<HandleInfo> info = infoOf(file.get());
    if (!info) {
        return systemFailure();
    }
    const DWORD attributes = info->file.dwFileAttributes;
    entry.stamp = stampFrom(*info);
    entry.folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    entry.regular =
        !entry.folder && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT) && isDiskFile(file.get());
    entry.links = info->file.nNumberOfLinks;
    return std::nullopt;
}

namespace {

// Calls take with every entry of the folder whose name matches pattern
// (a name in it, with wildcards), but . and ..
template <class Take> void forEachEntry(const Folder& folder, const QString& pattern, Take take) {
    WIN32_FIND_DATAW entry{};
    const std::wstring search = wide(folder.name + pattern);
    const HANDLE found = ::FindFirstFileExW(search.c_str(), FindExInfoBasic, &entry,
                                            FindExSearchNameMatch, nullptr, 0);
    if (found == INVALID_HANDLE_VALUE) {
        return;
    }
    do {
        const QString name = QString::fromWCharArray(entry.cFileName);
        if (name != QLatin1String(".") && name != QLatin1String("..")) {
            take(name, entry.dwFileAttributes);
        }
    } while (::FindNextFileW(found, &entry));
    ::FindClose(found);
}

} // namespace

std::vector<NativeName> plainFilesStartingWith(const Folder& folder, const QByteArray& prefix) {
    std::vector<NativeName> found;
    forEachEntry(folder, QString::fromLatin1(prefix) + QLatin1Char('*'),
                 [&](const QString& name, DWORD attributes) {
                     constexpr DWORD kNotPlain =
                         FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
                     if ((attributes & kNotPlain) == 0) {
                         found.push_back(name);
                     }
                 });
    return found;
}

// Every entry is listed, not the name alone: where the folder tells case
// apart (Wine on a Linux file system), a search by the name finds only one.
std::vector<NativeName> namesIgnoringCase(const Folder& folder, const NativeName& name) {
    std::vector<NativeName> found;
    forEachEntry(folder, QStringLiteral("*"), [&](const QString& entry, DWORD) {
        if (entry.compare(name, Qt::CaseInsensitive) == 0) {
            found.push_back(entry);
        }
    });
    std::sort(found.begin(), found.end());
    return found;
}

QString decodedName(const NativeName& name) {
    return name;
}

void removeEntry(const Folder& folder, const NativeName& name) {
    removeFile(fullName(folder, name));
}

std::uint64_t processId() {
    return ::GetCurrentProcessId();
}

bool processIsGone(std::uint64_t pid) {
    return pid <= 0xFFFFFFFFu && writerIsGone(static_cast<DWORD>(pid));
}

// --- Opening ---

Outcome openPathForReading(const QString& path, Handle& file, FileStamp& stamp) {
    const std::wstring name = longName(path);
    if (isDevice(name)) {
        return Failure{{}, Why::NotAFile};
    }
    return openDiskFile(name, GENERIC_READ, kShareNoWriters, file, stamp);
}

Outcome openForReading(const Folder& folder, const NativeName& name, Handle& file,
                       FileStamp& stamp) {
    return openDiskFile(fullName(folder, name), GENERIC_READ, kShareAll, file, stamp);
}

// Asked first: a privileged process may open a read-only file for writing,
// but a replacement would drop the mark's protection. Held open, the file
// keeps every other writer out until the replacement.
Outcome openForWriting(Folder& folder, NativeName& name, Handle& file, FileStamp& stamp) {
    const std::wstring full = fullName(folder, name);
    const DWORD attributes = ::GetFileAttributesW(full.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        return Failure{{}, Why::Folder};
    }
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
        return Failure{{}, Why::ReadOnly};
    }
    if (Outcome failure =
            openDiskFile(full, GENERIC_READ | GENERIC_WRITE, kShareNoWriters, file, stamp)) {
        return failure;
    }
    if (const std::optional<std::wstring> real = finalName(file.get())) {
        folder.name = QString::fromStdWString(folderOf(*real));
        name = QString::fromStdWString(leafOf(*real));
    }
    return std::nullopt;
}

Outcome stampOf(const Handle& file, FileStamp& stamp) {
    const std::optional<HandleInfo> info = infoOf(file.get());
    if (!info) {
        return systemFailure();
    }
    stamp = stampFrom(*info);
    return std::nullopt;
}

// --- Temporary files ---

// Open to this process alone. Windows has no unnamed files.
Outcome createFile(const Folder& folder, const NativeName& name, bool, Handle& file) {
    if (name.isEmpty()) {
        return Failure{{}, Why::Unsupported};
    }
    file = Handle(::CreateFileW(fullName(folder, name).c_str(),
                                GENERIC_READ | GENERIC_WRITE | WRITE_DAC | DELETE, 0, nullptr,
                                CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    return file.valid() ? std::nullopt : Outcome(systemFailure());
}

Outcome nameFile(const Handle&, const Folder&, const NativeName&) {
    return Failure{{}, Why::Unsupported};
}

// --- Content and metadata ---

Outcome readAt(const Handle& file, char* bytes, qint64 size, qint64 offset) {
    if (readBytesAt(file.get(), bytes, size, offset)) {
        return std::nullopt;
    }
    const DWORD error = ::GetLastError();
    return error == ERROR_HANDLE_EOF ? Failure{{}, Why::EndedEarly} : systemFailure(error);
}

Outcome writeAt(const Handle& file, const QByteArray& bytes, qint64 offset) {
    return result(
        [&] { return writeBytesAt(file.get(), bytes.constData(), bytes.size(), offset); });
}

Outcome copyContent(const Handle& from, const Handle& to, qint64 size) {
    return result([&] { return copyBytes(from.get(), to.get(), size); });
}

// A new file belongs to its writer; its access is its access control list,
// which the metadata step carries.
Outcome giveOwner(const Handle&, const Handle&, QString& loss) {
    loss.clear();
    return std::nullopt;
}

Outcome giveMetadata(const Handle& from, const Handle& to, MetadataFor kind) {
    const std::optional<HandleInfo> info = infoOf(from.get());
    if (!info) {
        return systemFailure();
    }
    const bool isCopy = kind != MetadataFor::Replacement;
    return result([&] {
        return copyMetadata(from.get(), to.get(), info->file.dwFileAttributes,
                            kind == MetadataFor::Copy ? kCopiedAttributes : kKeptAttributes,
                            isCopy ? &info->basic.LastWriteTime : nullptr);
    });
}

// A file open for reading only cannot be flushed through its handle; what
// is relied on so (a safety copy already there) was flushed by the writer
// that made it, and its name is written through.
Outcome sync(const Handle& file) {
    if (::FlushFileBuffers(file.get()) || ::GetLastError() == ERROR_ACCESS_DENIED) {
        return std::nullopt;
    }
    return systemFailure();
}

// --- Putting it in place ---

// The original goes to a backup name of the temporary pattern on the way:
// if the new file then cannot take its name, the original is there to be
// put back, rather than gone. No flag lets a merge of the attributes or the
// access control list fail silently.
Outcome renameOver(const Folder& folder, const NativeName& from, const NativeName& to,
                   const NativeName& backup) {
    const std::wstring target = fullName(folder, to);
    const std::wstring replacement = fullName(folder, from);
    const std::wstring kept = fullName(folder, backup);
    std::optional<Failure> stuck;
    const bool replaced = renameWhileHeldBriefly(
        [&] {
            if (::ReplaceFileW(target.c_str(), replacement.c_str(), kept.c_str(), 0, nullptr,
                               nullptr)) {
                return true;
            }
            const DWORD error = ::GetLastError();
            if (error == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2 &&
                !::MoveFileExW(kept.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH)) {
                stuck = Failure{
                    QStringLiteral("%1, and putting the original back failed (%2): "
                                   "it is kept as %3")
                        .arg(systemText(error), systemText(::GetLastError()), shownLongName(kept))};
            }
            ::SetLastError(error);
            return false;
        },
        [&] { return stuck.has_value(); });
    if (stuck) {
        return stuck;
    }
    if (!replaced) {
        return systemFailure();
    }
    removeFile(kept);
    return std::nullopt;
}

Outcome renameNoReplace(const Folder& folder, const NativeName& from, const NativeName& to) {
    bool taken = false;
    const bool renamed = renameWhileHeldBriefly(
        [&] { return moveNoReplace(fullName(folder, from), fullName(folder, to), taken); },
        [&] { return taken; });
    return renamed ? std::nullopt : Outcome(systemFailure());
}

// Windows syncs no folder: every rename is written through.
Outcome syncFolder(const Folder&) {
    return std::nullopt;
}

} // namespace platform
} // namespace vantrel
