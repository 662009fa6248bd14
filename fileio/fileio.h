// File access of the core: whole reads with read access only, and writes
// that replace a file only once its new content is complete.
#pragma once

#include <QByteArray>
#include <QString>

namespace vantrel {

enum class FileErrorKind {
    None,
    NotFound,      // no such file
    CannotOpen,    // exists, but cannot be opened for reading
    ReadFailed,    // opened, but reading it failed
    TooShort,      // a game executable that ends before the parameters do
    DamagedLength, // a physics file whose length is no layout of the format
    NotWritable,   // the file or its folder cannot be written
    WriteFailed,   // writing the new content failed; the file is as it was
};

struct FileError {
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

enum class ReplacePolicy {
    ExistingOnly,    // the file must exist and be writable
    CreateOrReplace, // a new file, or an existing writable one
};

// Writes data to a temporary file beside path and renames it over path only
// when every byte is written and flushed. An existing file keeps its
// permissions; on any failure it is byte for byte what it was.
FileError replaceFile(const QString& path, const QByteArray& data, ReplacePolicy policy);

// The primitive operations of the two functions above, in the order they
// occur: readFile opens then reads; replaceFile opens the target to prove it
// writable (when it exists), opens the temporary file, writes, flushes and
// renames.
enum class FileOp { Open, Read, Write, Flush, Rename };

// Test seam: while an injector is set, each primitive operation asks it
// first, and a true answer makes that operation fail as a real one would.
class FaultInjector {
public:
    virtual ~FaultInjector() = default;
    virtual bool shouldFail(FileOp op, const QString& path) = 0;
};

void setFaultInjector(FaultInjector* injector);

} // namespace vantrel
