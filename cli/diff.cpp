// diff A B: the stored values of two files compared bit for bit.
#include "cli/command.h"
#include "cli/commandparts.h"
#include "cli/storedvalues.h"

namespace vantrel::cli {

int runDiff(Console& console, const QString& pathA, const QString& pathB) {
    StoredValues a;
    StoredValues b;
    if (FileError error = readStoredValues(pathA, a); !error.ok()) {
        return refuse(console, error);
    }
    if (FileError error = readStoredValues(pathB, b); !error.ok()) {
        return refuse(console, error);
    }
    return printDifferences(console, a, b) ? kExitDifferent : kExitOk;
}

const Command& diffCommand() {
    static const Command command{
        QStringLiteral("diff"),
        {QStringLiteral("A"), QStringLiteral("B")},
        {},
        QStringLiteral("compare the values of two files"),
        QStringLiteral("Compares the stored values of A and B, each a game executable or a\n"
                       "physics file, bit for bit, and prints one line for each value that\n"
                       "differs:\n"
                       "  key: A-value -> B-value\n"
                       "in the editor's text form (the keys are those of show --json; where both\n"
                       "texts read the same, the exact values follow in brackets). A value that\n"
                       "a shorter physics file lacks is \"absent\", and differs from any value.\n"
                       "Each file is compared as it is read, with no weight rule: a game\n"
                       "executable gives its weights converted to percent, a physics file its\n"
                       "values as stored. Exit status 0 when nothing differs, 1 when something\n"
                       "does.\n"),
        [](Console& console, const Invocation& given) {
            return runDiff(console, given.operands[0], given.operands[1]);
        }};
    return command;
}

} // namespace vantrel::cli
