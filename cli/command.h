// A command of vantrel-cli: its name, synopsis, help and options, defined
// in one file with the code that runs it, and the five commands.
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
    QStringList operands; // as the synopsis names them
    QStringList options;  // flags beyond --help, without their dashes
    QString summary;      // one line for the tool's help
    QString details;      // the command's help, after its usage line
    // The exit status; called with exactly as many operands as named.
    std::function<int(Console&, const Invocation&)> run;
};

// "vantrel-cli show FILE [--json]"
QString synopsis(const Command& command);
// The usage line, the details and the kinds of files.
QString commandHelp(const Command& command);
// Which name is a physics file and which a game executable.
QString fileKindsHelp();

const Command& showCommand();
const Command& exportCommand();
const Command& applyCommand();
const Command& diffCommand();
const Command& defaultsCommand();

// The commands themselves. Each returns the process's exit status.
int runShow(Console& console, const QString& path, bool json);
int runExport(Console& console, const QString& exePath, const QString& outPath);
int runApply(Console& console, const QString& inPath, const QString& exePath);
int runDiff(Console& console, const QString& pathA, const QString& pathB);
int runDefaults(Console& console, const QString& outPath);

} // namespace vantrel::cli
