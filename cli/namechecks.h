// The checks of the names the commands are given: a file of the kind a
// command reads or writes, and a game executable found as the editor finds
// it in its folder.
#pragma once

#include "cli/output.h"
#include "packfile/storedvalues.h"

#include <QString>

namespace vantrel::cli {

// kExitOk when the name is of the expected kind, otherwise the refusal.
int requireKind(Console& console, const QString& path, FileKind expected, const QString& why);
// An output of export or defaults (command) must be named as a file of its
// kind: a physics file, or a pack.
int requireOutputKind(Console& console, const QString& path, FileKind kind, const QString& command);
int requireGameExe(Console& console, const QString& path);

// The game executable that path names, found as the editor finds it in its
// folder: a game copied from Windows may spell gp3.exe as GP3.EXE. The name
// given when a file has it; otherwise a file whose name differs from it only
// in case; otherwise, for an executable gone altogether, the one whose
// safety copy is there under a name in any case; otherwise path.
QString gameExeAsFound(const QString& path);

// What export and defaults write over, for their help.
QString outputRulesHelp();

} // namespace vantrel::cli
