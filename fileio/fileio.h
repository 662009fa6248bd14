// File access of the core: whole reads with read access only, and writes
// that replace a file only once its new content is complete and on the disk.
#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <vector>

namespace vantrel {

enum class FileErrorKind {
    None,
    NotFound,      // no such file
    CannotOpen,    // exists, but cannot be opened for reading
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

struct FileContent {
    QByteArray data; // at most the bytes asked for
    qint64 size = 0; // the length of the whole file
    FileError error;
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
};

// Reads only the spans, as readFile reads (one open, one read operation),
// so that a few values need not cost the whole file; a span beyond the end
// of the file reads as what of it the file holds.
FileSpansContent readFileSpans(const QString& path, const std::vector<FileSpan>& spans);

enum class ReplacePolicy {
    ExistingOnly,    // the file must exist and be writable
    CreateOrReplace, // a new file, or an existing writable one
};

// Writes data to a temporary file beside path and renames it over path only
// when every byte is written and synced to the disk, and only when path is
// still the file it was when the write began (another program's change is
// never lost silently). A symbolic link stays a link: its final target is
// replaced. An existing file keeps its mode, owner and group (as far as the
// writer may keep them; a replacement that would take access from its owner
// or group is refused before anything is written), extended attributes and
// access control lists. On any failure it is byte for byte what it was and
// no temporary file is left, except when only the final sync of the folder
// fails: the new content is then in place and the error (NotDurable) says so.
FileError replaceFile(const QString& path, const QByteArray& data, ReplacePolicy policy);

// Bytes to put at an offset of a file.
struct FilePatch {
    qint64 offset;
    QByteArray bytes;
};

// Replaces the existing file at path, as replaceFile does, by a copy of
// itself with the patches written over it; memory stays bounded by a small
// buffer whatever the file's size, and holes of a sparse file stay holes.
// acceptSize sees the file's length before anything is written and may
// refuse it; every patch must lie within a length it accepts.
FileError replaceWithPatchedCopy(const QString& path, const std::vector<FilePatch>& patches,
                                 const std::function<FileError(qint64 size)>& acceptSize);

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

struct PatchedCopyPlan {
    std::vector<FilePatch> patches; // each within a file that check accepts
    // Sees the file before anything is written and may refuse it.
    std::function<FileError(const SourceFile&)> check;
    // When set and nothing has this name, the file as it was is first copied
    // there, as copyToNewFile copies, once every check has passed: the file
    // is replaced only when its copy is complete, a failed copy leaves no
    // copy and writes nothing, and a failed replacement takes the copy it
    // made away again. An existing file of that name is never touched.
    QString keepOriginalAt;
};

// replaceWithPatchedCopy with checks that read the file and a kept copy of
// the original; originalKept (when given) says whether this call made it.
FileError replaceWithPatchedCopy(const QString& path, const PatchedCopyPlan& plan,
                                 bool* originalKept = nullptr);

// Makes `to` an exact copy of the existing regular file `from`: content and
// metadata (mode, owner and group as far as they can be kept, extended
// attributes and access control lists; set-ID bits only where owner and
// group are kept), complete and synced before it appears under its name;
// never replaces: when `to` already exists the copy is refused and `to` is
// untouched. On any failure nothing is left at `to` and no temporary file
// remains.
FileError copyToNewFile(const QString& from, const QString& to);

// The primitive operations of the functions above, in the order they occur.
// readFile and readFileSpans open, then read. A replacement opens the existing file to prove
// it writable (replaceWithPatchedCopy opens it for reading first), opens the
// temporary file, gives it the owner and group of the file it replaces,
// copies the file into it (replaceWithPatchedCopy), writes, gives it the
// mode and extended attributes, syncs it, names (where it was created
// unnamed) and closes it, renames it over the file (after checking that the
// file is still the one it started from) and syncs the folder. A new file
// has no owner or metadata step. The checks of a plan read (Read); a kept
// copy, made after the temporary file is closed and before the rename,
// opens its own temporary file, gives it the owner, copies, gives it the
// metadata, syncs, names and closes it, renames it to its name (never over
// a file) and syncs its folder; copyToNewFile opens the source first and
// then does the same.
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
