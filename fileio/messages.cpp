// The messages of the file layer, for every system.
#include "fileio/messages.h"

#include <QDir>

namespace vantrel::platform {
namespace {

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

} // namespace

QString native(const QString& path) {
    return QDir::toNativeSeparators(path);
}

FileError notFound(const QString& path) {
    return makeFileError(FileErrorKind::NotFound, path, QStringLiteral("no such file"));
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
FileError nothingWritten(const QString& path, const Failure& why, FileErrorKind kind,
                         const QString& what) {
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

FileError changed(const QString& path, const QString& what) {
    return makeFileError(FileErrorKind::Changed, path,
                         QStringLiteral("%1; nothing was written").arg(what));
}

FileError readFailed(const QString& path, const Failure& why) {
    const QString cause = why.why == Why::EndedEarly
                              ? QStringLiteral("it became shorter while it was read")
                              : why.reason;
    return makeFileError(FileErrorKind::ReadFailed, path,
                         QStringLiteral("could not be read (%1)").arg(cause));
}

} // namespace vantrel::platform
