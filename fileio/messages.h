// Every message of the file layer that more than one of its parts writes,
// as the user reads it; not for other layers.
#pragma once

#include "fileio/fileio.h"
#include "fileio/platform.h"

#include <QString>

namespace vantrel::platform {

// The path with the system's own separators.
QString native(const QString& path);

FileError notFound(const QString& path);

// The failure in a few words, the kinds of file the editor never takes
// named as such.
QString reasonOf(const Failure& failure);

FileError cannotOpen(const QString& path, const Failure& failure);

// A write refused before anything was written: what failed (by default,
// that the file cannot be written) and why, with what would let it go ahead
// where the user may not write there.
FileError nothingWritten(const QString& path, const Failure& why,
                         FileErrorKind kind = FileErrorKind::NotWritable,
                         const QString& what = QStringLiteral("cannot be written"));

// Another program changed the file: what it did.
FileError changed(const QString& path, const QString& what);

FileError readFailed(const QString& path, const Failure& why);

} // namespace vantrel::platform
