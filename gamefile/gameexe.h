// Reading the parameter set from gp3.exe and writing it back.
#pragma once

#include "fileio/fileio.h"
#include "model/parameters.h"

#include <QByteArray>
#include <QString>

#include <vector>

namespace vantrel {

// The game executable's name, as the game directory holds it.
inline constexpr char kExeFileName[] = "gp3.exe";

// Reads the 26 stored values from an image of gp3.exe into the records, the
// weights converted to percent; nothing derived is computed. An image shorter
// than the map is refused (TooShort) and the records are left untouched.
FileError importFromImage(const QByteArray& image, const QString& path, Records records);

// The 29 values of the map as the bytes to put at their offsets, in the
// update's order.
std::vector<FilePatch> exePatches(ConstRecords records);

// Writes the 29 values of the map into an image of gp3.exe; every other byte
// stays as it was. The image must reach the end of the map.
void patchImage(QByteArray& image, ConstRecords records);

// ImportFromExe's file side: reads path with read access only, and of it only
// the parts that hold the values. On any failure the records are unchanged
// and the error says why.
FileError ImportFromExe(const QString& path, Records records);

// The stored values as ImportFromExe reads them from a file into which
// UpdateExe has just written these records: the mapped bytes are all the
// update's, so no file is needed.
void importAfterUpdate(ConstRecords written, Records imported);

// UpdateExe's file side: the existing file at path gets the 29 values and
// nothing else changes; it is replaced by a patched copy of itself (memory
// bounded whatever its size) only once the copy is complete, as
// replaceFile replaces. A file too short for the map is refused (TooShort).
// On any failure the file is as it was.
FileError UpdateExe(const QString& path, ConstRecords records);

} // namespace vantrel
