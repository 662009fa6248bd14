#include "fileio/fileio.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstring>

namespace vantrel {
namespace {

FaultInjector* g_faultInjector = nullptr;

bool injectedFault(FileOp op, const QString& path) {
    return g_faultInjector != nullptr && g_faultInjector->shouldFail(op, path);
}

const QString kInjected = QStringLiteral("simulated I/O error");

// Qt gives no reason for a short write or a failed flush ("Unknown error"),
// which is how a full disk or a file-size limit shows; errno of the failing
// call still holds it.
QString writeFailureReason(const QFileDevice& file) {
    return errno != 0 ? QString::fromLocal8Bit(std::strerror(errno)) : file.errorString();
}

// Only a regular file holds the editor's data: a pipe would block the open
// or read as empty, a device has no length of its own.
QString notAFileReason(const QFileInfo& info) {
    return info.isDir() ? QStringLiteral("is a folder") : QStringLiteral("is not a regular file");
}

#ifdef Q_OS_UNIX
// The replacement takes the owner and group of the file it replaces, so that
// root (sudo) updating a user's file does not hand it to root. Only root may
// give a file away; any other user owns the replacement, as with every file
// they write, so a refused change of owner is no failure.
void takeOwnerOf(const QString& path, const QSaveFile& replacement) {
    struct stat target {};
    if (::stat(QFile::encodeName(path).constData(), &target) == 0) {
        [[maybe_unused]] const int refused =
            ::fchown(replacement.handle(), target.st_uid, target.st_gid);
    }
}
#endif

// Opening for reading and writing proves write access without changing the
// file; the file itself is never written through this handle.
FileError checkWritable(const QString& path) {
    QFile file(path);
    if (injectedFault(FileOp::Open, path)) {
        return makeFileError(FileErrorKind::NotWritable, path,
                             QStringLiteral("cannot be written (%1)").arg(kInjected));
    }
    // Renaming over a pipe or a device would put a plain file in its place.
    const QFileInfo info(path);
    if (!info.isFile() || !file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly)) {
        const QString why = info.isFile() ? file.errorString() : notAFileReason(info);
        return makeFileError(FileErrorKind::NotWritable, path,
                             QStringLiteral("cannot be written (%1)").arg(why));
    }
    return {};
}

} // namespace

QString FileError::message() const {
    return QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), reason);
}

FileError makeFileError(FileErrorKind kind, const QString& path, const QString& reason) {
    return FileError{kind, path, reason};
}

FileContent readFile(const QString& path, qint64 maxBytes) {
    FileContent content;
    const QFileInfo info(path);
    if (!info.exists()) {
        content.error =
            makeFileError(FileErrorKind::NotFound, path, QStringLiteral("no such file"));
        return content;
    }
    QFile file(path);
    if (injectedFault(FileOp::Open, path)) {
        content.error = makeFileError(FileErrorKind::CannotOpen, path,
                                      QStringLiteral("cannot be opened (%1)").arg(kInjected));
        return content;
    }
    if (!info.isFile() || !file.open(QIODevice::ReadOnly)) {
        const QString why = info.isFile() ? file.errorString() : notAFileReason(info);
        content.error = makeFileError(FileErrorKind::CannotOpen, path,
                                      QStringLiteral("cannot be opened (%1)").arg(why));
        return content;
    }
    content.size = file.size();
    const qint64 wanted = maxBytes < 0 ? content.size : qMin(maxBytes, content.size);
    if (injectedFault(FileOp::Read, path)) {
        content.error = makeFileError(FileErrorKind::ReadFailed, path,
                                      QStringLiteral("could not be read (%1)").arg(kInjected));
        return content;
    }
    content.data = file.read(wanted);
    if (content.data.size() != wanted || file.error() != QFileDevice::NoError) {
        content.error =
            makeFileError(FileErrorKind::ReadFailed, path,
                          QStringLiteral("could not be read (%1)").arg(file.errorString()));
        content.data.clear();
    }
    return content;
}

FileError replaceFile(const QString& path, const QByteArray& data, ReplacePolicy policy) {
    const bool exists = QFileInfo::exists(path);
    if (!exists && policy == ReplacePolicy::ExistingOnly) {
        return makeFileError(FileErrorKind::NotFound, path, QStringLiteral("no such file"));
    }
    if (exists) {
        if (FileError error = checkWritable(path); !error.ok()) {
            return error;
        }
    }
    QSaveFile file(path);
    const auto failed = [&file, &path](FileErrorKind kind, const QString& what,
                                       const QString& why) {
        file.cancelWriting();
        return makeFileError(
            kind, path,
            QStringLiteral("%1 (%2); %3").arg(what, why, QStringLiteral("nothing was written")));
    };
    const bool openFault = injectedFault(FileOp::Open, path);
    if (openFault || !file.open(QIODevice::WriteOnly)) {
        const QString why = openFault ? kInjected : file.errorString();
        return failed(FileErrorKind::NotWritable,
                      QStringLiteral("cannot create a temporary file beside it"), why);
    }
#ifdef Q_OS_UNIX
    if (exists) {
        takeOwnerOf(path, file);
    }
#endif
    if (injectedFault(FileOp::Write, path)) {
        return failed(FileErrorKind::WriteFailed, QStringLiteral("writing failed"), kInjected);
    }
    errno = 0;
    if (file.write(data) != data.size()) {
        return failed(FileErrorKind::WriteFailed, QStringLiteral("writing failed"),
                      writeFailureReason(file));
    }
    const bool flushFault = injectedFault(FileOp::Flush, path);
    errno = 0;
    if (flushFault || !file.flush()) {
        const QString why = flushFault ? kInjected : writeFailureReason(file);
        return failed(FileErrorKind::WriteFailed, QStringLiteral("writing failed"), why);
    }
    if (injectedFault(FileOp::Rename, path)) {
        return failed(FileErrorKind::WriteFailed, QStringLiteral("replacing it failed"), kInjected);
    }
    if (!file.commit()) {
        return makeFileError(FileErrorKind::WriteFailed, path,
                             QStringLiteral("replacing it failed (%1); nothing was written")
                                 .arg(file.errorString()));
    }
    return {};
}

void setFaultInjector(FaultInjector* injector) {
    g_faultInjector = injector;
}

} // namespace vantrel
