// What several commands share: the checks of the names they are given, the
// rules for the physics files they write, and the change lines.
#pragma once

#include "cli/output.h"
#include "cli/storedvalues.h"

#include <QString>

namespace vantrel::cli {

// kExitOk when the name is of the expected kind, otherwise the refusal.
int requireKind(Console& console, const QString& path, FileKind expected, const QString& why);
// An output of export or defaults (command) must be named as a physics file.
int requirePhysicsOutput(Console& console, const QString& path, const QString& command);
int requireGameExe(Console& console, const QString& path);

// True when the file holds its new content: written, or written but its
// folder could not be synced (which finishWritten reports).
bool leftWritten(const FileError& error);

// What export and defaults write over, for their help.
QString outputRulesHelp();

// One line for each stored value that differs; true when any does.
bool printDifferences(Console& console, const StoredValues& from, const StoredValues& to);

} // namespace vantrel::cli
