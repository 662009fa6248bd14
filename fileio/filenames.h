// File names as the operating system holds them: byte strings, which not
// every QString can name exactly.
#pragma once

#include <QByteArray>
#include <QString>

namespace vantrel {

// True when the system's name for this string is exactly these bytes.
bool roundTripsExactly(const QByteArray& nativeName);

// Empty when path names its file exactly as the user sees it; otherwise
// a sentence for the user saying which part of the name cannot be told
// apart from another name (a name that is not valid in this system's
// character encoding shows the same as one that is). For names chosen in
// a file dialog, where only the decoded string is known: a component that
// contains U+FFFD is ambiguous when its folder holds an entry whose raw
// name is not valid and decodes to the same string.
QString nameProblem(const QString& path);

// The name as the user can read it: the bytes the system's encoding cannot
// decode are written as \xHH escapes, all others as they decode.
QString escapedName(const QByteArray& nativeName);

} // namespace vantrel
