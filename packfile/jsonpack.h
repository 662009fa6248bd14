// Packs of values in JSON: the document that show --json prints and export
// writes, read back strictly and bit for bit by apply, show and diff, so
// that a tuned set can live as text under version control.
#pragma once

#include "fileio/fileio.h"
#include "packfile/storedvalues.h"

#include <QByteArray>
#include <QString>

#include <string>

namespace vantrel {

// The extension of packs, with its dot.
inline constexpr char kJsonExtension[] = ".json";

// A pack is a few kilobytes at most; a file far longer is not one, and an
// existing one is never replaced.
inline constexpr qint64 kLongestJsonPack = 64 * 1024;

// True when the name ends in .json, in any case.
bool hasJsonName(const QString& path);

// The extension without its dot ("json"), and the name filter a file
// chooser offers: "Packs of Values (*.json)".
QString packSuffix();
QString packFilter();

// One object: the 26 stored values in the order of physics files, then
// "derived" with the six values computed from them (see jsonValue for the
// forms of the values). No line end after the closing brace.
std::string valuesJson(const StoredValues& stored);

// Reads a pack into out (kind Json): a value of a key present, as a number
// of its field's type (an int32 field takes only JSON integers within
// int32; a double field any number, correctly rounded, or "nan", "inf",
// "-inf"), or null for a value left out; "derived" is ignored. Unknown,
// derived and repeated keys, other types, text after the object and
// anything that is not strict JSON are refused. Empty when the pack is
// read, otherwise why not, with its line.
QString parseValuesJson(const QByteArray& text, StoredValues& out);

// Reads the pack at path with read access only.
FileError readJsonPack(const QString& path, StoredValues& out);

// Writes text to path, created or replaced once complete, as replaceFile
// does. Refused with nothing written when the name, or the file its links
// lead to, does not end in .json, or when it would replace a file far too
// long to be a pack: no mistyped name or link ever overwrites a game
// executable.
FileError writeJsonFile(const QString& path, const QByteArray& text);

// Writes the pack of stored (valuesJson and a line end) as writeJsonFile
// does: what export --json and the editor's Save of a pack write.
FileError writePack(const QString& path, const StoredValues& stored);

} // namespace vantrel
