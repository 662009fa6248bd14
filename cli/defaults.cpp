// defaults OUT.qvp: the factory set, as the editor's Defaults and Save write
// it.
#include "model/defaults.h"
#include "cli/command.h"
#include "cli/namechecks.h"
#include "model/derived.h"
#include "physfile/physfile.h"

namespace vantrel::cli {

// The file name is checked before the factory values are set up, so a refused name ends the
// command with nothing written.
int runDefaults(Console& console, const QString& outPath) {
    if (int refused =
            requireOutputKind(console, outPath, FileKind::PhysicsFile, QStringLiteral("defaults"));
        refused != kExitOk) {
        return refused;
    }
    // The editor's Defaults, then its Save.
    ParameterSet set;
    storeFactoryDefaults(set.records());
    // The derived fields are worked out from the stored ones, so this has to follow the store and
    // come before the save.
    refreshDerivedInRecords(set.records());
    const FileError error = SavePhysicsFile(outPath, set.records());
    // An error that leaves the new content in place still goes to finishWritten, which reports it;
    // an error that does not is a refusal.
    return leftWritten(error) ? finishWritten(console, outPath, error) : refuse(console, error);
}

const Command& defaultsCommand() {
    static const Command command{
        QStringLiteral("defaults"),
        {QStringLiteral("OUT.qvp")},
        {},
        QStringLiteral("write the factory values as a physics file"),
        QStringLiteral("Writes the editor's factory set of the 26 values to OUT.qvp, as the\n"
                       "editor's Defaults followed by Save writes it.\n\n") +
            outputRulesHelp(),
        [](Console& console, const Invocation& given) {
            return runDefaults(console, given.operands[0]);
        }};
    return command;
}

} // namespace vantrel::cli
