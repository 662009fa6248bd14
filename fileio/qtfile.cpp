// The file access of systems without POSIX file calls, through Qt's file
// classes: the same refusals, without carrying owners or extended
// attributes, and an update that holds the file in memory.
#include "fileio/fileio.h"

#include "fileio/faults.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace vantrel {
namespace {

// Only a regular file holds the editor's data: a pipe would block the open
// or read as empty, a device has no length of its own.
QString notAFileReason(const QFileInfo& info) {
    return info.isDir() ? QStringLiteral("is a folder") : QStringLiteral("is not a regular file");
}

// Opening for reading and writing proves write access without changing the
// file; the file itself is never written through this handle. The read-only
// mark is asked first: a privileged process may open such a file for
// writing, but the replacement refuses it.
FileError checkWritable(const QString& path) {
    QFile file(path);
    if (fault::injected(FileOp::Open, path)) {
        return makeFileError(FileErrorKind::NotWritable, path,
                             QStringLiteral("cannot be written (%1)").arg(fault::injectedReason()));
    }
    const QFileInfo info(path);
    // The order matters: isFile comes first, so a pipe or device is never opened. ExistingOnly
    // keeps ReadWrite from creating the file if it vanished after info was taken.
    if (!info.isFile() || !info.isWritable() ||
        !file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly)) {
        // These tests repeat the order of the condition above, so the reason given is the one that
        // stopped it. The error string is used only when the open itself was tried and failed.
        const QString why = !info.isFile()       ? notAFileReason(info)
                            : !info.isWritable() ? QStringLiteral("it is read-only")
                                                 : file.errorString();
        return makeFileError(FileErrorKind::NotWritable, path,
                             QStringLiteral("cannot be written (%1)").arg(why));
    }
    return {};
}

} // namespace

// All or nothing: on success data holds one buffer per span, in the order of spans; on failure it
// is empty. An empty list of spans gives just the size.
FileSpansContent readFileSpans(const QString& path, const std::vector<FileSpan>& spans) {
    FileSpansContent content;
    const QFileInfo info(path);
    if (!info.exists()) {
        content.error =
            makeFileError(FileErrorKind::NotFound, path, QStringLiteral("no such file"));
        return content;
    }
    QFile file(path);
    const bool openFault = fault::injected(FileOp::Open, path);
    if (openFault || !info.isFile() || !file.open(QIODevice::ReadOnly)) {
        const QString why = openFault        ? fault::injectedReason()
                            : !info.isFile() ? notAFileReason(info)
                                             : file.errorString();
        content.error = makeFileError(FileErrorKind::CannotOpen, path,
                                      QStringLiteral("cannot be opened (%1)").arg(why));
        return content;
    }
    // Taken once, so that the spans are all cut to the same length.
    content.size = file.size();
    const bool readFault = fault::injected(FileOp::Read, path);
    bool complete = !readFault;
    for (const FileSpan& span : spans) {
        // A span reaching past the end is shortened, not refused. With a size of 100, offset 90
        // and length 20 give start 90 and wanted 10; offset 150 gives start 100 and wanted 0, an
        // empty buffer that counts as read.
        const qint64 start = qMin(span.offset, content.size);
        const qint64 wanted = qMin(span.length, content.size - start);
        if (!complete || !file.seek(start)) {
            complete = false;
            break;
        }
        content.data.push_back(file.read(wanted));
        // Fewer bytes than wanted is a failure even without an error from Qt, as when the file
        // shrinks after its size was taken.
        complete = content.data.back().size() == wanted && file.error() == QFileDevice::NoError;
    }
    if (!complete) {
        const QString why = readFault ? fault::injectedReason() : file.errorString();
        content.error = makeFileError(FileErrorKind::ReadFailed, path,
                                      QStringLiteral("could not be read (%1)").arg(why));
        content.data.clear();
    }
    return content;
}

FileError replaceFile(const QString& path, const QByteArray& data, ReplacePolicy policy) {
    const bool exists = QFileInfo::exists(path);
    if (!exists && policy == ReplacePolicy::ExistingOnly) {
        return makeFileError(FileErrorKind::NotFound, path, QStringLiteral("no such file"));
    }
    // A new file skips this check, which would refuse it as no regular file. An existing folder or
    // pipe is turned away here, before QSaveFile is involved.
    if (exists) {
        if (FileError error = checkWritable(path); !error.ok()) {
            return error;
        }
    }
    QSaveFile file(path);
    // The caller has copied the error text into why before this runs; cancelWriting would put its
    // own text in its place. Both arguments go in at once, so a "%2" inside them stays as it is.
    const auto failed = [&file, &path](FileErrorKind kind, const QString& what,
                                       const QString& why) {
        file.cancelWriting();
        return makeFileError(kind, path,
                             QStringLiteral("%1 (%2); nothing was written").arg(what, why));
    };
    const bool openFault = fault::injected(FileOp::Open, path);
    if (openFault || !file.open(QIODevice::WriteOnly)) {
        return failed(FileErrorKind::NotWritable,
                      QStringLiteral("cannot create a temporary file beside it"),
                      openFault ? fault::injectedReason() : file.errorString());
    }
    const bool writeFault = fault::injected(FileOp::Write, path);
    // write returns -1 on an error, so this one comparison catches both that and a short write.
    if (writeFault || file.write(data) != data.size()) {
        return failed(FileErrorKind::WriteFailed, QStringLiteral("writing failed"),
                      writeFault ? fault::injectedReason() : file.errorString());
    }
    const bool syncFault = fault::injected(FileOp::Sync, path);
    // Bytes may still sit in Qt's buffer after write; flushing makes a full disk show up here,
    // while the original is untouched.
    if (syncFault || !file.flush()) {
        return failed(FileErrorKind::WriteFailed, QStringLiteral("writing failed"),
                      syncFault ? fault::injectedReason() : file.errorString());
    }
    // Asked before commit, because commit does the rename itself and could not be undone
    // afterwards.
    if (fault::injected(FileOp::Rename, path)) {
        return failed(FileErrorKind::WriteFailed, QStringLiteral("replacing it failed"),
                      fault::injectedReason());
    }
    // commit closes the file whether or not it succeeds, so there is nothing left to cancel and
    // the error is built directly.
    if (!file.commit()) {
        return makeFileError(FileErrorKind::WriteFailed, path,
                             QStringLiteral("replacing it failed (%1); nothing was written")
                                 .arg(file.errorString()));
    }
    return {};
}

FileError replaceWithPatchedCopy(const QString& path, const std::vector<FilePatch>& patches,
                                 const std::function<FileError(qint64 size)>& acceptSize) {
    FileContent content = readFile(path);
    if (!content.error.ok()) {
        return content.error;
    }
    // Asked before a patch is applied. acceptSize must hold a function, since calling an empty
    // std::function throws.
    if (FileError refused = acceptSize(content.size); !refused.ok()) {
        return refused;
    }
    for (const FilePatch& patch : patches) {
        // Replaces as many bytes as the patch holds, so a patch inside the data keeps its length:
        // 3 bytes at offset 4 overwrite 4 to 6. Where patches overlap, the later one wins.
        content.data.replace(patch.offset, patch.bytes.size(), patch.bytes);
    }
    // ExistingOnly, so a file deleted since it was read is reported as missing rather than created
    // again.
    return replaceFile(path, content.data, ReplacePolicy::ExistingOnly);
}

} // namespace vantrel
