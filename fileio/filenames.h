// File names as the operating system holds them: byte strings, which not
// every QString can name exactly.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace vantrel {

// True when the system's name for this string is exactly these bytes.
bool roundTripsExactly(const QByteArray& nativeName);

// The working folder's name, byte for byte as the system holds it, when
// that name does not round-trip: every absolute path made from it (a
// relative name made absolute, a link's target resolved) would then name
// another folder. Empty when the name is exact, when the system cannot
// tell it (the folder was removed), and on Windows, whose names Qt holds
// exactly.
QByteArray inexactWorkingFolder();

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

// A file of a folder found by its name as a case-blind system finds it: a
// game copied from Windows may spell gp3.exe as GP3.EXE, which a system
// that tells upper from lower case does not take for the same name.
struct NameInFolder {
    // The name to open: name itself when a regular file (or a link to one)
    // has it, or when none matches; otherwise the first of matches.
    QString name;
    // When name itself is no regular file: every regular file whose name
    // differs from it only in the case of its letters, in code-unit order.
    QStringList matches;

    // More than one file could be meant; the choice of name should be told.
    bool isAmbiguous() const { return matches.size() > 1; }
};

NameInFolder findNameIgnoringCase(const QString& folder, const QString& name);

} // namespace vantrel
