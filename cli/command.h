// A command of vantrel-cli: its name, synopsis, help and options, defined
// in one file with the code that runs it, and the commands.
#pragma once

#include "cli/output.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace vantrel::cli {

// What a command was given: its operands, and which of its options.
struct Invocation {
    QStringList operands;
    QStringList options; // without their dashes

    bool has(const QString& option) const { return options.contains(option); }
};

struct Command {
    QString name;
    QStringList operands; // as the synopsis names them; "KEY=VALUE..." repeats
    QStringList options;  // flags beyond --help, without their dashes
    QString summary;      // one line for the tool's help
    QString details;      // the command's help, after its usage line
    // The exit status; called with as many operands as named (or more,
    // where the last repeats).
    std::function<int(Console&, const Invocation&)> run;
};

// "vantrel-cli show FILE [--json]"
QString synopsis(const Command& command);
// True when the last operand may be given more than once (its name ends
// in "...").
bool lastOperandRepeats(const Command& command);
// The usage line, the details and the kinds of files.
QString commandHelp(const Command& command);
// Which name is a physics file and which a game executable.
QString fileKindsHelp();

const Command& showCommand();
const Command& exportCommand();
const Command& applyCommand();
const Command& diffCommand();
const Command& defaultsCommand();
const Command& setCommand();
const Command& restoreCommand();

// The commands themselves. Each returns the process's exit status.
int runShow(Console& console, const QString& path, bool json);
int runExport(Console& console, const QString& exePath, const QString& outPath, bool json);
// force: write into a game executable that does not look like the game.
int runApply(Console& console, const QString& inPath, const QString& exePath, bool dryRun,
             bool force = false);
int runDiff(Console& console, const QString& pathA, const QString& pathB, bool json);
int runDefaults(Console& console, const QString& outPath);
int runSet(Console& console, const QString& target, const QStringList& assignments, bool dryRun,
           bool force = false);
int runRestore(Console& console, const QString& exePath, bool dryRun, bool force = false);

} // namespace vantrel::cli
