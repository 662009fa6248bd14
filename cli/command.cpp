/*
 * Builds usage and help texts from a Command's own fields, so a command's definition is the place
 * to change them.
 */
#include "cli/command.h"

namespace vantrel::cli {

QString synopsis(const Command& command) {
    // For apply this gives "vantrel-cli apply IN GP3EXE [--dry-run] [--force]".
    QString text = programName() + QLatin1Char(' ') + command.name + QLatin1Char(' ') +
                   command.operands.join(QLatin1Char(' '));
    for (const QString& option : command.options) {
        text += QStringLiteral(" [--%1]").arg(option);
    }
    return text;
}

bool lastOperandRepeats(const Command& command) {
    // The test for an empty list must come first, as back() needs an element.
    return !command.operands.isEmpty() && command.operands.back().endsWith(QStringLiteral("..."));
}

QString commandHelp(const Command& command) {
    // The details are appended after arg() has run, so a percent sign in them is not taken for a
    // placeholder.
    return QStringLiteral("Usage: %1\n\n").arg(synopsis(command)) + command.details +
           QStringLiteral("\n") + fileKindsHelp();
}

QString fileKindsHelp() {
    return QStringLiteral(
        "A file whose name ends in .qvp (any case) is a physics file: the editor's\n"
        "own file of one set of the 26 values (188 bytes; older files of 92 or 156\n"
        "bytes hold only the first 14 or 22 values). A file whose name ends in .json\n"
        "(any case) is a pack of values: the JSON document of show --json, which\n"
        "export and the editor's Save write and the editor's Load reads, text to\n"
        "keep under version control. Any other file is taken for the game\n"
        "executable, gp3.exe.\n");
}

} // namespace vantrel::cli
