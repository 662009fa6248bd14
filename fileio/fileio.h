// File access of the core: whole reads with read access only, and writes
// that replace a file only once its new content is complete and on the disk.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace vantrel {

enum class FileErrorKind {
    None,
    NotFound,      // no such file
    CannotOpen,    // exists, but cannot be opened for reading
    NotOwnFile,    // where a file of its own must be: a link, a folder, another name of a file
    ReadFailed,    // opened, but reading it failed
    TooShort,      // a game executable that ends before the parameters do
    NotGameExe,    // no executable signature where a game executable has one
    DamagedLength, // a physics file whose length is no layout of the format
    NotWritable,   // the file or its folder cannot be written, or not safely
    WriteFailed,   // writing the new content failed; the file is as it was
    Changed,       // another program changed the file meanwhile; nothing was written
    NotDurable,    // the new content is in place, but it may not survive a power cut
};

// The outcome of a file operation, which no caller may leave unread.
struct [[nodiscard]] FileError {
    FileErrorKind kind = FileErrorKind::None;
    QString path;
    QString reason; // what happened, in a few words, for the user

    bool ok() const { return kind == FileErrorKind::None; }
    // "<path>: <reason>"
    QString message() const;
};

FileError makeFileError(FileErrorKind kind, const QString& path, const QString& reason);

// Which file, in which state, as far as the system tells: any write or
// change of its metadata moves its change time, whatever it does to the
// size and the modification time.
struct FileStamp {
    std::uint64_t device = 0;
    std::uint64_t index = 0;
    qint64 size = -1; // none yet
    qint64 modified = 0;
    qint64 changed = 0;

    bool isSet() const { return size >= 0; }
    bool sameFile(const FileStamp& other) const {
        return device == other.device && index == other.index;
    }
    bool sameFileUnchanged(const FileStamp& other) const {
        return sameFile(other) && size == other.size && modified == other.modified &&
               changed == other.changed;
    }
};

struct FileContent {
    QByteArray data; // at most the bytes asked for
    qint64 size = 0; // the length of the whole file
    FileError error;
    FileStamp stamp; // the file read, as it was read (by readFile)
};

// Opens the file with read access only and reads its first maxBytes bytes
// (all of it when maxBytes is negative).
FileContent readFile(const QString& path, qint64 maxBytes = -1);

// Part of a file: length bytes from offset.
struct FileSpan {
    qint64 offset;
    qint64 length;
};

struct FileSpansContent {
    std::vector<QByteArray> data; // by span, each cut at the end of the file
    qint64 size = 0;              // the length of the whole file
    FileError error;
    FileStamp stamp; // the file read, as it was read
};

// Reads only the spans, as readFile reads (one open, then a read of each
// span, one Read step for the fault injector), so that a few values need
// not cost the whole file; a span beyond the end of the file reads as what
// of it the file holds.
FileSpansContent readFileSpans(const QString& path, const std::vector<FileSpan>& spans);

// The existing file a patched copy is made from, as the checks of the copy
// see it: every read comes from the very file that is then copied, so no
// other file can take its place between the check and the write.
class SourceFile {
public:
    virtual qint64 size() const = 0;
    // Up to length bytes from offset, fewer where the file ends.
    virtual FileContent read(qint64 offset, qint64 length) const = 0;

protected:
    ~SourceFile() = default;
};

// Opens the existing regular file at path for reading only, once, and lets
// read see it (every read comes from that one open file); stamp (when
// given) gets the file as it was opened.
FileError readOpenFile(const QString& path, const std::function<FileError(const SourceFile&)>& read,
                       FileStamp* stamp = nullptr);

enum class ReplacePolicy {
    ExistingOnly,    // the file must exist and be writable
    CreateOrReplace, // a new file, or an existing writable one
};

// What kind of file a write may replace, judged on the file it really
// replaces (the end of its links, as opened for the replacement): its real
// name must end in extension (when the name given does) and an existing one
// may be no longer than longest bytes; what names the kind in a refusal ("a
// physics file"). So that neither a mistyped name nor a link ever
// overwrites a game executable.
struct ReplaceRule {
    const char* extension;
    qint64 longest;
    const char* what;
};

// How a replacement goes: a dry run makes every step up to the first write
// into the file (locating and opening it, its checks, opening it for
// writing, the temporary file and its owner, the checks of a kept copy),
// then stops and leaves everything as it was.
struct ReplaceOptions {
    const ReplaceRule* rule = nullptr;
    bool dryRun = false;
    // When set, the file must still be the file in the state it was read in
    // (the new content was made from that read): any change since, its
    // removal included, refuses the replacement.
    const FileStamp* readAs = nullptr;
};

// Writes data to a temporary file beside path and renames it over path only
// when every byte is written and synced to the disk, and only when path is
// still the file it was when the write began (another program's change is
// never lost silently); options.rule, when given, is judged on the file
// opened for the replacement. A symbolic link stays a link: its final target is
// replaced. An existing file keeps its mode, owner and group (as far as the
// writer may keep them; a replacement that would take access from its owner
// or group is refused before anything is written), extended attributes and
// access control lists. On any failure it is byte for byte what it was and
// no temporary file is left, except when only the final sync of the folder
// fails: the new content is then in place and the error (NotDurable) says so.
FileError replaceFile(const QString& path, const QByteArray& data, ReplacePolicy policy,
                      const ReplaceOptions& options = {});

// Bytes to put at an offset of a file.
struct FilePatch {
    qint64 offset;
    QByteArray bytes;
};

struct PatchedCopyPlan {
    std::vector<FilePatch> patches; // each within a file that check accepts
    // Sees the file before anything is written and may refuse it.
    std::function<FileError(const SourceFile&)> check;
    // When set, the file as it was is kept under its name with this suffix
    // (beside the name given when a copy is there, else beside the file
    // the links lead to; see replaceWithKeptCopy): when nothing has that name yet,
    // it is first copied there, as copyToNewFile copies, once every check
    // has passed, and the file is replaced only when its copy is complete
    // and on the disk. A copy, once it has its name, is never taken away
    // again, whatever happens next: another writer may already rely on it.
    // An existing file of that name is never touched; it must be a regular
    // file of its own (no link, not the file itself, no other name for it),
    // which checkKept then sees, with the copy's path.
    QString keepOriginalSuffix;
    std::function<FileError(const QString& keptPath, const SourceFile& kept)> checkKept;
    // When set, the file must still be the file in the state it was read in
    // (the values the patches come from were read then): any change since
    // refuses the replacement.
    const FileStamp* readAs = nullptr;
    bool dryRun = false;
};

// What a patched copy did.
struct PatchedCopyResult {
    bool originalKept = false; // this call made the kept copy (a dry run: would make it)
    QString keptCopy;          // the kept copy's path, once it was chosen
    FileStamp written;         // the new file, once in place
};

// Replaces the existing file at path, as replaceFile does, by a copy of
// itself with the plan's patches written over it; memory stays bounded by a
// small buffer whatever the file's size, and holes of a sparse file stay
// holes. The plan's checks read the file, and a kept copy of the original.
FileError replaceWithPatchedCopy(const QString& path, const PatchedCopyPlan& plan,
                                 PatchedCopyResult* result = nullptr);

// Replaces path (or creates it when it is gone) by a copy of the existing
// regular file `from`, as replaceWithPatchedCopy replaces: memory bounded,
// holes kept, and `from` checked to be the same unchanged file from the
// first read to the rename. check sees `from` first (with its path); `from`
// must be a file of its own (no link, no other name of any file). A new
// file gets from's metadata, but writable by its owner whatever from's
// read-only mark or mode.
using CopyCheck = std::function<FileError(const QString& fromPath, const SourceFile& from,
                                          const SourceFile* target)>;
FileError replaceWithCopyOf(const QString& path, const QString& from, const CopyCheck& check,
                            bool dryRun = false);

// replaceWithCopyOf from the kept copy of path, the file's name with
// suffix. The copy belongs to the file, not to the name it is reached by,
// so that every name leading to one file shares one copy: it is the one
// beside the name given, when one is there (as one made through that name
// before), else the one beside the file the links lead to, as
// replaceWithPatchedCopy chooses it. Two copies there that are not one file
// are refused (NotWritable), naming both. copy (when given) gets the
// chosen copy's path.
FileError replaceWithKeptCopy(const QString& path, const QString& suffix, const CopyCheck& check,
                              bool dryRun = false, QString* copy = nullptr);
// The path of the kept copy replaceWithKeptCopy would choose now, for
// showing and reading it; path with suffix when none can be chosen.
QString keptCopyPath(const QString& path, const QString& suffix);

// Makes `to` an exact copy of the existing regular file `from`: content and
// metadata (mode, owner and group as far as they can be kept, extended
// attributes and access control lists; set-ID bits only where owner and
// group are kept), complete and synced before it appears under its name;
// never replaces: when `to` already exists the copy is refused and `to` is
// untouched. On any failure nothing is left at `to` and no temporary file
// remains.
FileError copyToNewFile(const QString& from, const QString& to);

// The primitive operations of the functions above, in the order they occur;
// one design runs them on every system (a step a system does not need, as
// Windows' owner step and folder sync, still counts, so that the order is
// the same everywhere). readFile, readFileSpans and readOpenFile open, then
// read. A replacement opens the existing file for writing, to prove it
// writable (replaceWithPatchedCopy opens it for reading first and its check
// reads), opens the temporary file and gives it the owner and group of the
// file it replaces; an existing kept copy is then opened, read by its
// check, synced and its folder synced. After that come the writes, which a
// dry run never reaches: the copy (replaceWithPatchedCopy, a restore),
// the write, the mode and extended attributes, the sync, naming (where it
// was created unnamed) and closing; a new kept copy opens its own temporary
// file, gives it the owner, copies, gives it the metadata, syncs, names
// and closes it, renames it to its name (never over a file) and syncs its
// folder; last the rename over the file (after checking that the file is
// still the one it started from) and the sync of the folder. A new file has
// no owner or metadata step. copyToNewFile opens the source first and then
// makes a new copy; a restore opens the copy first.
enum class FileOp {
    Open,
    Read,
    Owner,
    Copy,
    Write,
    Metadata,
    Sync,
    Close,
    Rename,
    SyncFolder,
};

// Test seam: while an injector is set, each primitive operation asks it
// first, and a true answer makes that operation fail as a real one would.
class FaultInjector {
public:
    virtual ~FaultInjector() = default;
    virtual bool shouldFail(FileOp op, const QString& path) = 0;
};

void setFaultInjector(FaultInjector* injector);

} // namespace vantrel
