// The file layer's design, once for every system: the reads, the three
// replacements and the copy under a new name, the order of their steps, the
// checks that the file is still the one begun with, the kept copy, the
// temporary names and the removal of leftovers, and every message the user
// reads. The system's own calls are the primitives of fileio/platform.h.
#include "fileio/fileio.h"

#include "fileio/faults.h"
#include "fileio/platform.h"
#include "fileio/platformshared.h"

#include <QDir>

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <utility>

namespace vantrel {
namespace {

using namespace platform;

// Asks the injector, then runs the primitive.
template <class Call> Outcome attempt(FileOp op, const QString& path, Call call) {
    if (fault::injected(op, path)) {
        return Failure{fault::injectedReason()};
    }
    return call();
}

// --- Messages ---

QString native(const QString& path) {
    return QDir::toNativeSeparators(path);
}

FileError notFound(const QString& path) {
    return makeFileError(FileErrorKind::NotFound, path, QStringLiteral("no such file"));
}

// The running game holds its executable open with read sharing only, so
// the likeliest holder of an .exe is the game itself.
QString inUseText(const QString& path) {
    const bool executable = path.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive);
    return executable ? QStringLiteral("is in use by another program (is the game running?)")
                      : QStringLiteral("is in use by another program");
}

// Of a name the game's folder holds: the executable or a copy of it.
bool isGameFile(const QString& path) {
    return path.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive) ||
           path.contains(QLatin1String(".exe."), Qt::CaseInsensitive);
}

// A folder this user may not write (on Windows, one under Program Files
// for a user who is no administrator): what would let the write go ahead.
QString deniedAdvice(const QString& path) {
#ifdef Q_OS_WIN
    const QLatin1String as("as administrator");
#else
    const QLatin1String as("as a user who may write there");
#endif
    return QStringLiteral("this user may not write there: start Vantrel %1, or %2")
        .arg(as, isGameFile(path) ? QLatin1String("keep the game in a folder of its own")
                                  : QLatin1String("choose a folder of your own"));
}

// Only a regular file holds the editor's data: a pipe would block the open
// or read as empty, a device has no length of its own, and a rename would
// put a plain file in their place.
QString reasonOf(const Failure& failure) {
    switch (failure.why) {
    case Why::Folder:
        return QStringLiteral("is a folder");
    case Why::NotAFile:
        return QStringLiteral("is not a regular file");
    case Why::ReadOnly:
        return QStringLiteral("it is read-only");
    default:
        return failure.reason;
    }
}

FileError cannotOpen(const QString& path, const Failure& failure) {
    if (failure.why == Why::Missing) {
        return notFound(path);
    }
    if (failure.why == Why::InUse) {
        return makeFileError(FileErrorKind::CannotOpen, path, inUseText(path));
    }
    return makeFileError(FileErrorKind::CannotOpen, path,
                         QStringLiteral("cannot be opened (%1)").arg(reasonOf(failure)));
}

// A file held open by another program cannot be written now, whichever
// step found it so.
FileError nothingWritten(FileErrorKind kind, const QString& path, const QString& what,
                         const Failure& why) {
    if (why.why == Why::InUse) {
        return makeFileError(FileErrorKind::NotWritable, path,
                             QStringLiteral("%1; nothing was written").arg(inUseText(path)));
    }
    if (why.why == Why::Denied) {
        return makeFileError(kind, path,
                             QStringLiteral("%1 (%2): %3; nothing was written")
                                 .arg(what, reasonOf(why), deniedAdvice(path)));
    }
    return makeFileError(kind, path,
                         QStringLiteral("%1 (%2); nothing was written").arg(what, reasonOf(why)));
}

FileError cannotWrite(const QString& path, const Failure& why) {
    if (why.why == Why::InUse) {
        return makeFileError(FileErrorKind::NotWritable, path,
                             QStringLiteral("%1; nothing was written").arg(inUseText(path)));
    }
    return nothingWritten(FileErrorKind::NotWritable, path, QStringLiteral("cannot be written"),
                          why);
}

// The file's own folder is no longer there: moved, renamed or deleted
// while the editor had it open, which "no such file" would not tell.
FileError folderGone(const QString& path) {
    return makeFileError(
        FileErrorKind::NotWritable, path,
        QStringLiteral("its folder %1 is gone (moved, renamed or deleted); "
                       "nothing was written")
            .arg(native(QDir::cleanPath(QDir(path).absoluteFilePath(QStringLiteral(".."))))));
}

bool folderIsGone(const QString& path) {
    Folder folder;
    NativeName name;
    split(path, folder.name, name);
    const Outcome failure = openFolder(folder);
    return failure && failure->why == Why::Missing;
}

FileError changed(const QString& path, const QString& what) {
    return makeFileError(FileErrorKind::Changed, path,
                         QStringLiteral("%1; nothing was written").arg(what));
}

FileError readFailed(const QString& path, const Failure& why) {
    return platform::readFailed(path, why.why == Why::EndedEarly, why.reason);
}

// --- Temporary names and the leftovers of killed runs ---
//
// ".vantrel.<hash of the file's name>.<writer's pid>.<6 random characters>":
// short whatever the name, so that every name the system takes can be
// replaced, and telling which file it belongs to and whether its writer
// still runs.

constexpr char kTempTag[] = ".vantrel.";
constexpr int kRandomLength = 6;
constexpr int kMaxPidDigits = 10;
constexpr char kRandomAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

// FNV-1a: the name hashed to 8 hex digits, so that leftovers of another
// file in the folder are never taken for this one's.
QByteArray tempPrefix(const NativeName& name) {
    std::uint32_t hash = 2166136261u;
    for (const char c : hashedBytes(name)) {
        hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    }
    return kTempTag + QByteArray::number(hash, 16).rightJustified(8, '0') + '.';
}

QByteArray randomPart() {
    static std::mt19937 generator{std::random_device{}() ^
                                  static_cast<unsigned>(platform::processId())};
    std::uniform_int_distribution<int> pick(0, static_cast<int>(sizeof kRandomAlphabet) - 2);
    QByteArray part(kRandomLength, '\0');
    for (char& c : part) {
        c = kRandomAlphabet[pick(generator)];
    }
    return part;
}

bool isRandomPart(const QByteArray& text) {
    return text.size() == kRandomLength && std::all_of(text.begin(), text.end(), [](char c) {
               return c != '\0' && std::strchr(kRandomAlphabet, c) != nullptr;
           });
}

// The writer's pid when entry is exactly a temporary name of the file with
// this prefix.
std::optional<std::uint64_t> writerOf(const QByteArray& entry, const QByteArray& prefix) {
    if (!entry.startsWith(prefix)) {
        return std::nullopt;
    }
    const QByteArray rest = entry.mid(prefix.size());
    std::uint64_t pid = 0;
    qsizetype count = 0;
    for (; count < rest.size() && rest[count] >= '0' && rest[count] <= '9'; ++count) {
        if (count == kMaxPidDigits || (count == 0 && rest[0] == '0')) {
            return std::nullopt;
        }
        pid = pid * 10 + static_cast<std::uint64_t>(rest[count] - '0');
    }
    if (count == 0 || count >= rest.size() || rest[count] != '.' ||
        pid > std::numeric_limits<std::uint32_t>::max() || !isRandomPart(rest.mid(count + 1))) {
        return std::nullopt;
    }
    return pid;
}

// Removes the temporary files of runs on this file that are no longer
// alive: plain files of exactly our pattern only. Nothing depends on it, so
// any failure here just leaves them. While the file itself is missing they
// all stay: a run killed inside a system's replacement may have left the
// original under a temporary name only.
void removeLeftovers(const Folder& folder, const QByteArray& prefix) {
    for (const NativeName& name : plainFilesStartingWith(folder, prefix)) {
        const std::optional<std::uint64_t> writer = writerOf(asAscii(name), prefix);
        if (writer && *writer != processId() && processIsGone(*writer)) {
            removeEntry(folder, name);
        }
    }
}

// A temporary file beside the file it is written for: unnamed where it can
// be, so that a run killed while it writes leaves nothing, and named only
// once its content is on the disk. It is removed when it goes away, unless
// it has been renamed meanwhile.
class TempFile {
public:
    TempFile() = default;
    ~TempFile() {
        m_file.close();
        if (!m_name.isEmpty()) {
            removeEntry(*m_folder, m_name);
        }
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    // A new temporary file in folder (which must outlive it) for the file
    // named target.
    Outcome create(const Folder& folder, const NativeName& target, bool targetExists) {
        m_folder = &folder;
        const QByteArray prefix = tempPrefix(target);
        if (targetExists) {
            removeLeftovers(folder, prefix);
        }
        m_prefix = prefix + QByteArray::number(static_cast<qulonglong>(processId())) + '.';
        if (Outcome unnamed = createFile(folder, {}, targetExists, m_file);
            !unnamed || unnamed->why != Why::Unsupported) {
            return unnamed;
        }
        return underFreshName([&](const NativeName& name) {
            Outcome failure = createFile(folder, name, targetExists, m_file);
            if (!failure) {
                m_name = name;
            }
            return failure;
        });
    }
    const Handle& file() const { return m_file; }
    // Gives an unnamed file its name, which a rename needs, and closes it.
    Outcome nameAndClose() {
        if (m_name.isEmpty()) {
            if (Outcome failure = underFreshName([&](const NativeName& name) {
                    Outcome named = nameFile(m_file, *m_folder, name);
                    if (!named) {
                        m_name = name;
                    }
                    return named;
                })) {
                return failure;
            }
        }
        return closeFile(m_file);
    }
    const NativeName& name() const { return m_name; }
    // Another name of the same pattern, which no file has yet.
    NativeName freshName() const { return asciiName(m_prefix + randomPart()); }
    // The file now has another name, which is not the temporary's to remove.
    void renamed() { m_name.clear(); }

private:
    template <class Create> Outcome underFreshName(Create create) {
        constexpr int kAttempts = 64;
        Outcome failure;
        for (int i = 0; i < kAttempts; ++i) {
            failure = create(freshName());
            if (!failure || failure->why != Why::Exists) {
                return failure;
            }
        }
        return failure;
    }

    const Folder* m_folder = nullptr;
    QByteArray m_prefix; // of the temporary names of this file and this process
    Handle m_file;
    NativeName m_name; // once it has one
};

// A name looked up in its folder, which is opened for it; the name itself is
// never followed: a link there is a file there.
struct NameLookup {
    Outcome folderFailure; // the folder could not be opened
    Outcome entryFailure;  // the lookup failed, and not because the name is free
    bool exists = false;
    Entry entry;
};

NameLookup lookUp(Folder& folder, const NativeName& name) {
    NameLookup found;
    found.folderFailure = openFolder(folder);
    if (found.folderFailure) {
        return found;
    }
    const Outcome failure = entryAt(folder, name, found.entry);
    found.exists = !failure;
    if (failure && failure->why != Why::Missing) {
        found.entryFailure = failure;
    }
    return found;
}

// A step of making a temporary file complete that failed, and why.
struct StepFailure {
    const char* what;
    Failure why;
};

// Makes the temporary file of the file at path complete: the metadata of
// from (when given), the sync of its content and the close that names it.
std::optional<StepFailure> completeTemporary(const QString& path, TempFile& temp,
                                             const Handle* from, MetadataFor kind) {
    if (from != nullptr) {
        if (const Outcome failure = attempt(
                FileOp::Metadata, path, [&] { return giveMetadata(*from, temp.file(), kind); })) {
            return StepFailure{"giving it the original's metadata failed", *failure};
        }
    }
    if (const Outcome failure = attempt(FileOp::Sync, path, [&] { return sync(temp.file()); })) {
        return StepFailure{"writing it to the disk failed", *failure};
    }
    if (const Outcome failure = attempt(FileOp::Close, path, [&] { return temp.nameAndClose(); })) {
        return StepFailure{"closing the temporary file failed", *failure};
    }
    return std::nullopt;
}

// --- A copy under a new name ---

// Where a copy is: its folder and name as the system holds them, and its
// path as the user reads it.
struct CopyName {
    NativeName folder;
    NativeName name;
    QString shown;
};

CopyName copyNameOf(const QString& path) {
    CopyName copy;
    split(path, copy.folder, copy.name);
    copy.shown = path;
    return copy;
}

// One copy of an open file to a name that nothing has yet, or the check of
// the file that has the name. A copy, once it has its name, stays: another
// writer may already have found it and relied on it.
class NewCopy {
public:
    NewCopy(const QString& from, const Handle& source, const FileStamp& original,
            const CopyName& to)
        : m_from(from)
        , m_source(source)
        , m_original(original)
        , m_to(to.shown) {
        m_folder.name = to.folder;
        m_name = to.name;
    }
    NewCopy(const NewCopy&) = delete;
    NewCopy& operator=(const NewCopy&) = delete;

    // Opens the copy's folder; exists then says whether the name is taken.
    // The name itself is never followed: a link there is a file there.
    FileError locate() {
        const NameLookup found = lookUp(m_folder, m_name);
        if (found.folderFailure) {
            return failed(FileErrorKind::NotWritable,
                          QStringLiteral("cannot create a temporary file beside it"),
                          *found.folderFailure);
        }
        if (found.entryFailure) {
            return failed(FileErrorKind::NotWritable, QStringLiteral("cannot be written"),
                          *found.entryFailure);
        }
        m_exists = found.exists;
        m_entry = found.entry;
        return {};
    }
    bool exists() const { return m_exists; }

    // The file already at the name must be a file of its own, which a
    // restore could take: not a link (to the original or anywhere), not
    // another name of the original or of any file. It is opened (never
    // through a link), checked, and synced with its folder, so that what
    // is relied on is on the disk whoever made it; a dry run syncs nothing.
    FileError
    checkExisting(const std::function<FileError(const QString& keptPath, const SourceFile&)>& check,
                  bool dryRun);

    // Makes the copy; a dry run stops after its temporary file's owner.
    FileError make(bool dryRun);

private:
    FileError failed(FileErrorKind kind, const QString& what, const Failure& why) const {
        return makeFileError(kind, m_to, QStringLiteral("%1 (%2)").arg(what, reasonOf(why)));
    }

    QString m_from;
    const Handle& m_source;
    FileStamp m_original;
    QString m_to;
    Folder m_folder;
    NativeName m_name; // in m_folder
    bool m_exists = false;
    Entry m_entry;
    TempFile m_temp;
};

// An open regular file read through SourceFile.
class OpenedFile final : public SourceFile {
public:
    explicit OpenedFile(const QString& path)
        : m_path(path) {}
    qint64 size() const override { return m_stamp.size; }
    FileContent read(qint64 offset, qint64 length) const override {
        FileContent content;
        content.size = m_stamp.size;
        const qint64 start = std::clamp<qint64>(offset, 0, content.size);
        content.data = QByteArray(std::clamp<qint64>(length, 0, content.size - start), '\0');
        if (const Outcome failure = attempt(FileOp::Read, m_path, [&] {
                return readAt(m_file, content.data.data(), content.data.size(), start);
            })) {
            content.data.clear();
            content.error = readFailed(m_path, *failure);
        }
        return content;
    }

    QString m_path;
    Handle m_file;
    FileStamp m_stamp;
};

// Why a file found at a name is not a file of its own, or empty.
QString notOwnFileReason(const Entry& entry, const FileStamp& original) {
    if (entry.folder) {
        return QStringLiteral("it is a folder");
    }
    if (!entry.regular) {
        return QStringLiteral("it is a link or no regular file, not a copy of its own");
    }
    if (entry.stamp.sameFile(original)) {
        return QStringLiteral("it is another name of the file itself, not a copy");
    }
    if (entry.links > 1) {
        return QStringLiteral("it has %1 names, so it is not a copy of its own").arg(entry.links);
    }
    return {};
}

FileError NewCopy::checkExisting(
    const std::function<FileError(const QString& keptPath, const SourceFile&)>& check,
    bool dryRun) {
    if (const QString why = notOwnFileReason(m_entry, m_original); !why.isEmpty()) {
        return makeFileError(FileErrorKind::NotOwnFile, m_to,
                             QStringLiteral("cannot be used (%1)").arg(why));
    }
    OpenedFile kept(m_to);
    if (const Outcome failure = attempt(FileOp::Open, m_to, [&] {
            return openForReading(m_folder, m_name, kept.m_file, kept.m_stamp);
        })) {
        return cannotOpen(m_to, *failure);
    }
    if (!kept.m_stamp.sameFile(m_entry.stamp)) {
        return makeFileError(FileErrorKind::Changed, m_to,
                             QStringLiteral("another program replaced it while it was checked"));
    }
    if (FileError error = check ? check(m_to, kept) : FileError{}; !error.ok() || dryRun) {
        return error;
    }
    if (const Outcome failure = attempt(FileOp::Sync, m_to, [&] { return sync(kept.m_file); })) {
        return failed(FileErrorKind::WriteFailed, QStringLiteral("writing it to the disk failed"),
                      *failure);
    }
    if (const Outcome failure =
            attempt(FileOp::SyncFolder, m_to, [this] { return syncFolder(m_folder); })) {
        return failed(FileErrorKind::WriteFailed,
                      QStringLiteral("writing its folder to the disk failed"), *failure);
    }
    return {};
}

FileError NewCopy::make(bool dryRun) {
    if (const Outcome failure =
            attempt(FileOp::Open, m_to, [this] { return m_temp.create(m_folder, m_name, true); })) {
        return failed(FileErrorKind::NotWritable,
                      QStringLiteral("cannot create a temporary file beside it"), *failure);
    }
    QString loss; // a copy is a file of its own: whoever owns it, the original keeps its access
    if (const Outcome failure = attempt(FileOp::Owner, m_to,
                                        [&] { return giveOwner(m_source, m_temp.file(), loss); })) {
        return failed(FileErrorKind::WriteFailed, QStringLiteral("giving it its owner failed"),
                      *failure);
    }
    if (dryRun) {
        return {};
    }
    const Outcome copyFailure = attempt(FileOp::Copy, m_to, [this] {
        return copyContent(m_source, m_temp.file(), m_original.size);
    });
    FileStamp now;
    if (stampOf(m_source, now) || !now.sameFileUnchanged(m_original)) {
        return makeFileError(FileErrorKind::Changed, m_to,
                             QStringLiteral("another program changed %1 while it was being copied")
                                 .arg(native(m_from)));
    }
    if (copyFailure) {
        return failed(FileErrorKind::WriteFailed, QStringLiteral("copying failed"), *copyFailure);
    }
    if (const auto failure = completeTemporary(m_to, m_temp, &m_source, MetadataFor::Copy)) {
        return failed(FileErrorKind::WriteFailed, QLatin1String(failure->what), failure->why);
    }
    if (const Outcome failure = attempt(FileOp::Rename, m_to, [this] {
            return renameNoReplace(m_folder, m_temp.name(), m_name);
        })) {
        return failure->why == Why::Exists
                   ? makeFileError(FileErrorKind::Changed, m_to,
                                   QStringLiteral("another program created it meanwhile; it was "
                                                  "left as it is"))
                   : failed(FileErrorKind::WriteFailed, QStringLiteral("giving it its name failed"),
                            *failure);
    }
    m_temp.renamed();
    if (const Outcome failure =
            attempt(FileOp::SyncFolder, m_to, [this] { return syncFolder(m_folder); })) {
        // Complete, but its name may not survive a power cut: it stays (the
        // next update syncs its folder before it relies on it), and nothing
        // is written that would need it now.
        return failed(FileErrorKind::WriteFailed,
                      QStringLiteral("writing its folder to the disk failed"), *failure);
    }
    return {};
}

// --- The replacement ---

// One replacement of one file: the steps share the folder, the file as it
// was when the replacement began, and the temporary file, which is removed
// unless it has been renamed over the file.
class Replacement final : public SourceFile {
public:
    Replacement(const QString& path, const ReplaceOptions& options)
        : m_path(path)
        , m_options(options) {}
    Replacement(const Replacement&) = delete;
    Replacement& operator=(const Replacement&) = delete;

    // Finds the file that path really names and opens its folder; exists
    // then says whether there is a file to replace.
    FileError locate(ReplacePolicy policy);
    bool exists() const { return m_exists; }

    // Opens the existing file for reading, as the source of the copy.
    FileError openSource();
    // The file opened must be the one read before, unchanged.
    FileError checkReadAs(const FileStamp* readAs) const;
    // Proves the existing file writable by opening it for writing. Without
    // a source, the file opened becomes the source.
    FileError checkWritable();
    // The rule of what the write may replace, on the file opened (or, for a
    // new file, on the name it gets).
    FileError checkRule() const;
    qint64 size() const override { return m_original.size; }
    FileContent read(qint64 offset, qint64 length) const override;

    FileError createTemporary();
    // Before any byte is written, the result must not take away what the
    // file gave (or, for a new file made from another, what that one gave).
    FileError takeOwner(const Handle& from);
    FileError copyFrom(const Handle& from, const FileStamp& fromStamp, const QString& fromPath);
    FileError writePatches(const std::vector<FilePatch>& patches);
    // Gives the temporary file its metadata (from `from`, when given), syncs
    // and closes it.
    FileError complete(const Handle* from, MetadataFor kind);
    // Renames the temporary file over the file, when it is still the one
    // begun with, and syncs the folder.
    FileError commit(FileStamp* written);

    const Handle& source() const { return m_source.valid() ? m_source : m_writable; }
    const FileStamp& original() const { return m_original; }
    const QString& path() const { return m_path; }
    // Where the file is, once located (and, where the system follows links
    // only at the open, once opened for writing).
    const Folder& folder() const { return m_folder; }
    const NativeName& name() const { return m_name; }

private:
    FileError failed(FileErrorKind kind, const QString& what, const Failure& why) const {
        return nothingWritten(kind, m_path, what, why);
    }
    FileError rename();

    QString m_path;
    ReplaceOptions m_options;
    Folder m_folder;
    NativeName m_name; // in m_folder
    bool m_exists = false;
    Handle m_source;      // the existing file, for reading
    Handle m_writable;    // the existing file, opened for writing
    FileStamp m_original; // as it was when the replacement began
    TempFile m_temp;
};

FileError Replacement::locate(ReplacePolicy policy) {
    if (const Outcome failure = resolve(m_path, m_folder.name, m_name)) {
        return failure->why == Why::Missing && folderIsGone(m_path) ? folderGone(m_path)
                                                                    : cannotWrite(m_path, *failure);
    }
    const NameLookup found = lookUp(m_folder, m_name);
    if (const Outcome& failure = found.folderFailure) {
        if (failure->why == Why::Missing && folderIsGone(m_path)) {
            return folderGone(m_path);
        }
        if (failure->why == Why::Missing && policy == ReplacePolicy::ExistingOnly) {
            return notFound(m_path);
        }
        return failed(FileErrorKind::NotWritable,
                      QStringLiteral("cannot create a temporary file beside it"), *failure);
    }
    if (found.entryFailure) {
        return cannotWrite(m_path, *found.entryFailure);
    }
    m_exists = found.exists;
    if (!m_exists && policy == ReplacePolicy::ExistingOnly) {
        return notFound(m_path);
    }
    return {};
}

FileError Replacement::openSource() {
    if (const Outcome failure = attempt(FileOp::Open, m_path, [this] {
            return openForReading(m_folder, m_name, m_source, m_original);
        })) {
        // A file held open by another program cannot be replaced now.
        return failure->why == Why::InUse ? cannotWrite(m_path, *failure)
                                          : cannotOpen(m_path, *failure);
    }
    return {};
}

FileError Replacement::checkReadAs(const FileStamp* readAs) const {
    if (readAs != nullptr && !m_original.sameFileUnchanged(*readAs)) {
        return changed(m_path, QStringLiteral("another program changed it since it was read"));
    }
    return {};
}

FileError Replacement::checkWritable() {
    FileStamp stamp;
    if (const Outcome failure = attempt(FileOp::Open, m_path, [&] {
            return openForWriting(m_folder, m_name, m_writable, stamp);
        })) {
        return failure->why == Why::Missing ? notFound(m_path) : cannotWrite(m_path, *failure);
    }
    if (!m_source.valid()) {
        m_original = stamp;
    } else if (!stamp.sameFile(m_original)) {
        return changed(m_path,
                       QStringLiteral("another program replaced it while it was being read"));
    }
    return {};
}

FileError Replacement::checkRule() const {
    const ReplaceRule* rule = m_options.rule;
    if (rule == nullptr) {
        return {};
    }
    const QLatin1String extension(rule->extension);
    const QString real = shownName(m_folder, m_name);
    const auto refused = [this](const QString& problem) {
        return makeFileError(FileErrorKind::NotWritable, m_path,
                             problem + QStringLiteral("; %1 never replaces a file that is not "
                                                      "one; nothing was written")
                                           .arg(QLatin1String(m_options.rule->what)));
    };
    if (m_path.endsWith(extension, Qt::CaseInsensitive) &&
        !real.endsWith(extension, Qt::CaseInsensitive)) {
        return refused(QStringLiteral("it leads to %1, whose name does not end in %2")
                           .arg(native(real), extension));
    }
    if (m_exists && m_original.size > rule->longest) {
        // In one pass, so that a name holding "%2" stays as it is.
        return refused(QStringLiteral("%1 is %2 bytes, far too long for %3 (at most %4 bytes are "
                                      "replaced)")
                           .arg(native(real), QString::number(m_original.size),
                                QLatin1String(rule->what), QString::number(rule->longest)));
    }
    return {};
}

FileContent Replacement::read(qint64 offset, qint64 length) const {
    FileContent content;
    content.size = m_original.size;
    const qint64 start = std::clamp<qint64>(offset, 0, content.size);
    content.data = QByteArray(std::clamp<qint64>(length, 0, content.size - start), '\0');
    if (const Outcome failure = attempt(FileOp::Read, m_path, [&] {
            return readAt(source(), content.data.data(), content.data.size(), start);
        })) {
        content.data.clear();
        content.error = readFailed(m_path, *failure);
    }
    return content;
}

FileError Replacement::createTemporary() {
    if (const Outcome failure = attempt(
            FileOp::Open, m_path, [this] { return m_temp.create(m_folder, m_name, m_exists); })) {
        return failed(FileErrorKind::NotWritable,
                      QStringLiteral("cannot create a temporary file beside it"), *failure);
    }
    return {};
}

FileError Replacement::takeOwner(const Handle& from) {
    QString loss;
    if (const Outcome failure =
            attempt(FileOp::Owner, m_path, [&] { return giveOwner(from, m_temp.file(), loss); })) {
        return failed(FileErrorKind::WriteFailed, QStringLiteral("giving it its owner failed"),
                      *failure);
    }
    if (!loss.isEmpty()) {
        return makeFileError(FileErrorKind::NotWritable, m_path,
                             QStringLiteral("cannot be replaced without changing who may use "
                                            "it: %1; nothing was written")
                                 .arg(loss));
    }
    return {};
}

// A copy that failed may have failed because the file changed, which is
// then what the user is told.
FileError Replacement::copyFrom(const Handle& from, const FileStamp& fromStamp,
                                const QString& fromPath) {
    const Outcome failure = attempt(
        FileOp::Copy, m_path, [&] { return copyContent(from, m_temp.file(), fromStamp.size); });
    FileStamp now;
    if (failure && !stampOf(from, now) && !now.sameFileUnchanged(fromStamp)) {
        return changed(fromPath,
                       QStringLiteral("another program changed it while it was being copied"));
    }
    if (failure) {
        return failed(FileErrorKind::WriteFailed, QStringLiteral("copying it failed"), *failure);
    }
    return {};
}

FileError Replacement::writePatches(const std::vector<FilePatch>& patches) {
    const Outcome failure = attempt(FileOp::Write, m_path, [&]() -> Outcome {
        for (const FilePatch& patch : patches) {
            if (Outcome written = writeAt(m_temp.file(), patch.bytes, patch.offset)) {
                return written;
            }
        }
        return std::nullopt;
    });
    if (failure) {
        return failed(FileErrorKind::WriteFailed, QStringLiteral("writing failed"), *failure);
    }
    return {};
}

FileError Replacement::complete(const Handle* from, MetadataFor kind) {
    if (const auto failure = completeTemporary(m_path, m_temp, from, kind)) {
        return failed(FileErrorKind::WriteFailed, QLatin1String(failure->what), failure->why);
    }
    return {};
}

FileError Replacement::commit(FileStamp* written) {
    // A system may refuse to rename over a file that is open.
    m_source.close();
    m_writable.close();
    if (FileError error = rename(); !error.ok()) {
        return error;
    }
    Entry entry;
    if (written != nullptr && !entryAt(m_folder, m_name, entry)) {
        *written = entry.stamp;
    }
    if (const Outcome failure =
            attempt(FileOp::SyncFolder, m_path, [this] { return syncFolder(m_folder); })) {
        return makeFileError(FileErrorKind::NotDurable, m_path,
                             QStringLiteral("the new content is in place, but writing its folder "
                                            "to the disk failed (%1): after a power cut the file "
                                            "may be as it was")
                                 .arg(failure->reason));
    }
    return {};
}

// The file must still be the one the replacement began with (or still be
// absent), so that a change another program made meanwhile is refused, not
// lost. The instant between this check and the rename cannot be closed on
// every system.
FileError Replacement::rename() {
    std::optional<FileError> refused;
    const Outcome failure = attempt(FileOp::Rename, m_path, [&]() -> Outcome {
        Entry now;
        const bool present = !entryAt(m_folder, m_name, now);
        if (m_exists && (!present || !now.stamp.sameFileUnchanged(m_original))) {
            refused = changed(m_path, QStringLiteral("another program changed it while it was "
                                                     "being updated"));
            return Failure{};
        }
        if (!m_exists && present) {
            refused = changed(m_path, QStringLiteral("another program created it while it was "
                                                     "being updated"));
            return Failure{};
        }
        Outcome renamed = m_exists ? renameOver(m_folder, m_temp.name(), m_name, m_temp.freshName())
                                   : renameNoReplace(m_folder, m_temp.name(), m_name);
        if (renamed && renamed->why == Why::Exists) {
            refused = changed(m_path, QStringLiteral("another program created it while it was "
                                                     "being updated"));
        }
        return renamed;
    });
    if (refused) {
        return *refused;
    }
    if (failure) {
        return failed(FileErrorKind::WriteFailed, QStringLiteral("replacing it failed"), *failure);
    }
    m_temp.renamed();
    return {};
}

using platform::firstFailure;

// Whether two names of a folder hold the same bytes (or are one file); a
// file that cannot be read counts as different. Through a bounded buffer,
// whatever their size.
bool sameBytes(const Folder& folder, const NativeName& a, const NativeName& b) {
    Handle first;
    Handle second;
    FileStamp firstStamp;
    FileStamp secondStamp;
    if (openForReading(folder, a, first, firstStamp) ||
        openForReading(folder, b, second, secondStamp)) {
        return false;
    }
    if (firstStamp.sameFile(secondStamp)) {
        return true;
    }
    if (firstStamp.size != secondStamp.size) {
        return false;
    }
    constexpr qint64 kChunk = 64 * 1024;
    QByteArray left(kChunk, '\0');
    QByteArray right(kChunk, '\0');
    for (qint64 offset = 0; offset < firstStamp.size; offset += kChunk) {
        const qint64 length = std::min(kChunk, firstStamp.size - offset);
        if (readAt(first, left.data(), length, offset) ||
            readAt(second, right.data(), length, offset) ||
            std::memcmp(left.constData(), right.constData(), static_cast<std::size_t>(length)) !=
                0) {
            return false;
        }
    }
    return true;
}

// The copy beside a file: where it is, and what stands there.
struct CopyProbe {
    CopyName name;
    bool exists = false;
    Entry entry;
};

// The copy of the file named exe in a folder: an entry named exe with the
// suffix, whatever the case of the letters of either (a copy made through
// GP3.EXE on one system and looked for through gp3.exe on another is the
// same copy). A new one takes the name of the file as the folder spells
// it. Names that differ only in case are one copy when they hold the same
// bytes; otherwise which of them holds the original cannot be told.
// shownFolder is how the user reads the folder, up to the name.
FileError probeCopy(const NativeName& folderName, const NativeName& exe, const QString& suffix,
                    const QString& shownFolder, const QString& exePath, CopyProbe& probe) {
    Folder folder;
    folder.name = folderName;
    const NativeName tail = asciiName(suffix.toLatin1());
    const auto shown = [&](const NativeName& name) { return shownFolder + decodedName(name); };
    if (const Outcome failure = openFolder(folder)) {
        probe.name = {folderName, exe + tail, shown(exe + tail)};
        return failure->why == Why::Missing ? FileError{} : cannotWrite(probe.name.shown, *failure);
    }
    const std::vector<NativeName> spellings = namesIgnoringCase(folder, exe);
    const bool asGiven = std::find(spellings.begin(), spellings.end(), exe) != spellings.end();
    const NativeName real = asGiven || spellings.empty() ? exe : spellings.front();
    const std::vector<NativeName> copies = namesIgnoringCase(folder, real + tail);
    const auto exact = std::find(copies.begin(), copies.end(), real + tail);
    const NativeName chosen =
        exact != copies.end() || copies.empty() ? real + tail : copies.front();
    for (const NativeName& other : copies) {
        if (other != chosen && !sameBytes(folder, chosen, other)) {
            return makeFileError(FileErrorKind::NotWritable, exePath,
                                 QStringLiteral("has two safety copies whose names differ only "
                                                "in the case of their letters and whose contents "
                                                "differ, %1 and %2; keep the true one, move the "
                                                "other away; nothing was written")
                                     .arg(native(shown(chosen)), native(shown(other))));
        }
    }
    // A name that cannot be looked up is reported where the copy is used.
    probe.name = {folderName, chosen, shown(chosen)};
    probe.exists = !entryAt(folder, chosen, probe.entry);
    return {};
}

// The folder of path as the user gave it, up to its name.
QString shownFolderOf(const QString& path, const NativeName& name) {
    const QString leaf = decodedName(name);
    return path.endsWith(leaf) ? path.chopped(leaf.size()) : path + QLatin1Char('/');
}

// Whether the name given is the located file itself, spelled otherwise
// (its case, a short form), and no link to it: its copy is beside it.
bool spellsTheFile(const CopyName& given, const Replacement& r) {
    Folder folder;
    folder.name = given.folder;
    Entry atName;
    Entry atFile;
    return !openFolder(folder) && !entryAt(folder, given.name, atName) && atName.regular &&
           !entryAt(r.folder(), r.name(), atFile) && atName.stamp.sameFile(atFile.stamp);
}

// The kept copy of the file r has located: the one beside the name given
// when one is there, else the one beside the file itself, so that every
// name leading to the file shares one copy and a copy made beside a name
// before still counts. Two that are not one file are refused: which of
// them holds the original cannot be told.
FileError chooseKeptCopy(const Replacement& r, const QString& suffix, CopyName& chosen) {
    CopyName given;
    split(r.path(), given.folder, given.name);
    const QString givenFolder = shownFolderOf(r.path(), given.name);
    CopyProbe atGiven;
    if (FileError error =
            probeCopy(given.folder, given.name, suffix, givenFolder, r.path(), atGiven);
        !error.ok()) {
        return error;
    }
    if ((given.folder == r.folder().name && given.name == r.name()) || spellsTheFile(given, r)) {
        chosen = atGiven.name;
        return {};
    }
    const QString real = shownName(r.folder(), r.name());
    CopyProbe atReal;
    if (FileError error = probeCopy(r.folder().name, r.name(), suffix,
                                    shownFolderOf(real, r.name()), r.path(), atReal);
        !error.ok()) {
        return error;
    }
    if (atGiven.exists && atReal.exists && !atGiven.entry.stamp.sameFile(atReal.entry.stamp)) {
        return makeFileError(FileErrorKind::NotWritable, r.path(),
                             QStringLiteral("has two safety copies that are not the same file, "
                                            "%1 beside its name and %2 beside the file it leads "
                                            "to; keep the true one, move the other away; nothing "
                                            "was written")
                                 .arg(native(atGiven.name.shown), native(atReal.name.shown)));
    }
    chosen = atGiven.exists ? atGiven.name : atReal.name;
    return {};
}

// The checks of a kept copy, and when there is none the copy itself: what
// comes before the first write of the replacement, and what comes after.
class KeptCopy {
public:
    KeptCopy(const Replacement& r, const PatchedCopyPlan& plan)
        : m_r(r)
        , m_plan(plan) {}
    FileError check() {
        if (m_plan.keepOriginalSuffix.isEmpty()) {
            return {};
        }
        CopyName name;
        if (FileError error = chooseKeptCopy(m_r, m_plan.keepOriginalSuffix, name); !error.ok()) {
            return error;
        }
        m_path = name.shown;
        m_copy.emplace(m_r.path(), m_r.source(), m_r.original(), name);
        if (FileError error = m_copy->locate(); !error.ok()) {
            return error;
        }
        if (m_copy->exists()) {
            return m_copy->checkExisting(m_plan.checkKept, m_plan.dryRun);
        }
        return m_plan.dryRun ? m_copy->make(true) : FileError{};
    }
    FileError make() {
        if (!m_copy || m_copy->exists()) {
            return {};
        }
        FileError error = m_copy->make(false);
        m_made = error.ok();
        return error;
    }
    bool wouldMake() const { return m_copy && !m_copy->exists(); }
    bool made() const { return m_made; }
    const QString& path() const { return m_path; }

private:
    const Replacement& m_r;
    const PatchedCopyPlan& m_plan;
    QString m_path; // once chosen
    std::optional<NewCopy> m_copy;
    bool m_made = false;
};

} // namespace

FileSpansContent readFileSpans(const QString& path, const std::vector<FileSpan>& spans) {
    FileSpansContent content;
    Handle file;
    if (const Outcome failure = attempt(
            FileOp::Open, path, [&] { return openPathForReading(path, file, content.stamp); })) {
        content.error = cannotOpen(path, *failure);
        return content;
    }
    content.size = content.stamp.size;
    std::vector<QByteArray> data = platform::spanBuffers(spans, content.size);
    if (const Outcome failure = attempt(FileOp::Read, path, [&]() -> Outcome {
            for (std::size_t i = 0; i < spans.size(); ++i) {
                if (Outcome read = readAt(file, data[i].data(), data[i].size(), spans[i].offset)) {
                    return read;
                }
            }
            return std::nullopt;
        })) {
        content.error = readFailed(path, *failure);
        return content;
    }
    content.data = std::move(data);
    return content;
}

FileError readOpenFile(const QString& path, const std::function<FileError(const SourceFile&)>& read,
                       FileStamp* stamp) {
    OpenedFile file(path);
    if (const Outcome failure = attempt(FileOp::Open, path, [&] {
            return openPathForReading(path, file.m_file, file.m_stamp);
        })) {
        return cannotOpen(path, *failure);
    }
    if (stamp != nullptr) {
        *stamp = file.m_stamp;
    }
    return read(file);
}

FileError replaceFile(const QString& path, const QByteArray& data, ReplacePolicy policy,
                      const ReplaceOptions& options) {
    Replacement r(path, options);
    if (FileError error = firstFailure({
            [&] { return r.locate(policy); },
            [&] { return r.exists() ? r.checkWritable() : FileError{}; },
            [&] { return r.checkReadAs(options.readAs); },
            [&] { return r.checkRule(); },
            [&] { return r.createTemporary(); },
            [&] { return r.exists() ? r.takeOwner(r.source()) : FileError{}; },
        });
        !error.ok() || options.dryRun) {
        return error;
    }
    return firstFailure({
        [&] {
            return r.writePatches({{0, data}});
        },
        [&] { return r.complete(r.exists() ? &r.source() : nullptr, MetadataFor::Replacement); },
        [&] { return r.commit(nullptr); },
    });
}

FileError replaceWithPatchedCopy(const QString& path, const PatchedCopyPlan& plan,
                                 PatchedCopyResult* result) {
    Replacement r(path, {});
    std::optional<KeptCopy> kept;
    FileStamp written;
    FileError error = firstFailure({
        [&] { return r.locate(ReplacePolicy::ExistingOnly); },
        [&] { return r.openSource(); },
        [&] { return r.checkReadAs(plan.readAs); },
        [&] { return plan.check ? plan.check(r) : FileError{}; },
        [&] { return r.checkWritable(); },
        [&] { return r.createTemporary(); },
        [&] { return r.takeOwner(r.source()); },
        [&] {
            kept.emplace(r, plan);
            return kept->check();
        },
    });
    if (error.ok() && !plan.dryRun) {
        error = firstFailure({
            [&] { return r.copyFrom(r.source(), r.original(), r.path()); },
            [&] { return r.writePatches(plan.patches); },
            [&] { return r.complete(&r.source(), MetadataFor::Replacement); },
            [&] { return kept->make(); },
            [&] { return r.commit(&written); },
        });
    }
    if (result != nullptr) {
        const bool replaced = error.ok() || error.kind == FileErrorKind::NotDurable;
        result->originalKept =
            kept && (plan.dryRun ? error.ok() && kept->wouldMake() : kept->made());
        result->written = replaced && !plan.dryRun ? written : FileStamp{};
        result->keptCopy = kept ? kept->path() : QString();
    }
    return error;
}

namespace {

// The copy that replaces the file r has located, at fromName.
FileError replaceWithCopyAt(Replacement& r, const CopyName& fromName, const CopyCheck& check,
                            bool dryRun) {
    const QString& from = fromName.shown;
    OpenedFile copy(from);
    Folder folder;
    folder.name = fromName.folder;
    const NativeName& name = fromName.name;
    Entry entry;
    if (const Outcome failure = openFolder(folder)) {
        return cannotOpen(from, *failure);
    }
    if (const Outcome failure = entryAt(folder, name, entry)) {
        return cannotOpen(from, *failure);
    }
    if (const QString why = notOwnFileReason(entry, FileStamp{}); !why.isEmpty()) {
        return makeFileError(FileErrorKind::NotOwnFile, from,
                             QStringLiteral("cannot be used (%1)").arg(why));
    }
    if (const Outcome failure = attempt(FileOp::Open, from, [&] {
            return openForReading(folder, name, copy.m_file, copy.m_stamp);
        })) {
        return cannotOpen(from, *failure);
    }
    const auto own = [&]() -> FileError {
        const FileStamp target = r.exists() ? r.original() : FileStamp{};
        const QString why = notOwnFileReason(entry, target);
        if (!why.isEmpty() || !copy.m_stamp.sameFile(entry.stamp)) {
            return makeFileError(FileErrorKind::NotOwnFile, from,
                                 QStringLiteral("cannot be used (%1)")
                                     .arg(why.isEmpty() ? QStringLiteral("it was replaced while "
                                                                         "it was opened")
                                                        : why));
        }
        return {};
    };
    const auto fromUnchanged = [&]() -> FileError {
        FileStamp now;
        if (stampOf(copy.m_file, now) || !now.sameFileUnchanged(copy.m_stamp)) {
            return changed(from, QStringLiteral("another program changed it while it was being "
                                                "copied"));
        }
        return {};
    };
    if (FileError error = firstFailure({
            [&] { return r.exists() ? r.openSource() : FileError{}; },
            own,
            [&] { return check ? check(from, copy, r.exists() ? &r : nullptr) : FileError{}; },
            [&] { return r.exists() ? r.checkWritable() : FileError{}; },
            [&] { return r.createTemporary(); },
            [&] { return r.takeOwner(r.exists() ? r.source() : copy.m_file); },
        });
        !error.ok() || dryRun) {
        return error;
    }
    // A new file is made as a copy of the copy: its mode, owner, access
    // lists and attributes are the copy's, but it is writable by its owner.
    const Handle& metadataFrom = r.exists() ? r.source() : copy.m_file;
    return firstFailure({
        [&] { return r.copyFrom(copy.m_file, copy.m_stamp, from); },
        [&] {
            return r.complete(&metadataFrom,
                              r.exists() ? MetadataFor::Replacement : MetadataFor::Restored);
        },
        fromUnchanged,
        [&] { return r.commit(nullptr); },
    });
}

} // namespace

FileError replaceWithCopyOf(const QString& path, const QString& from, const CopyCheck& check,
                            bool dryRun) {
    Replacement r(path, {});
    if (FileError error = r.locate(ReplacePolicy::CreateOrReplace); !error.ok()) {
        return error;
    }
    return replaceWithCopyAt(r, copyNameOf(from), check, dryRun);
}

FileError replaceWithKeptCopy(const QString& path, const QString& suffix, const CopyCheck& check,
                              bool dryRun, QString* copy) {
    Replacement r(path, {});
    CopyName from;
    if (FileError error = firstFailure({
            [&] { return r.locate(ReplacePolicy::CreateOrReplace); },
            [&] { return chooseKeptCopy(r, suffix, from); },
        });
        !error.ok()) {
        return error;
    }
    if (copy != nullptr) {
        *copy = from.shown;
    }
    return replaceWithCopyAt(r, from, check, dryRun);
}

QString keptCopyPath(const QString& path, const QString& suffix) {
    Replacement r(path, {});
    CopyName copy;
    if (!r.locate(ReplacePolicy::CreateOrReplace).ok() || !chooseKeptCopy(r, suffix, copy).ok()) {
        return path + suffix;
    }
    return copy.shown;
}

FileError copyToNewFile(const QString& from, const QString& to) {
    Handle source;
    FileStamp original;
    if (const Outcome failure = attempt(
            FileOp::Open, from, [&] { return openPathForReading(from, source, original); })) {
        return cannotOpen(from, *failure);
    }
    NewCopy copy(from, source, original, copyNameOf(to));
    if (FileError error = copy.locate(); !error.ok()) {
        return error;
    }
    if (copy.exists()) {
        return makeFileError(FileErrorKind::NotWritable, to,
                             QStringLiteral("already exists; it was left as it is"));
    }
    return copy.make(false);
}

} // namespace vantrel
