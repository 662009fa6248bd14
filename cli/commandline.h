// vantrel-cli as a library: the whole command line, from the arguments to
// the exit status, written to a console.
#pragma once

#include "cli/output.h"

#include <QStringList>

namespace vantrel::cli {

// Runs the command that the arguments (those after the program's name)
// name, or answers --help, --version or a usage error. Returns the exit
// status before the output is flushed; see finishOutput.
int runCommandLine(Console& console, const QStringList& arguments);

// The tool's own help, listing every command.
QString toolHelp();

// The arguments reach the system as decoded strings: one that does not
// decode to exactly its own bytes would name another file. kExitOk, or the
// refusal of the first such argument.
int refuseInexactArguments(Console& console, int argc, const char* const* argv);

} // namespace vantrel::cli
