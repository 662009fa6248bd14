// export GP3EXE OUT.qvp: what the editor's Save writes right after its
// start-up import.
#include "cli/command.h"
#include "cli/commandparts.h"
#include "gamefile/gameexe.h"
#include "model/derived.h"
#include "physfile/physfile.h"

namespace vantrel::cli {

int runExport(Console& console, const QString& exePath, const QString& outPath) {
    if (int refused = requireGameExe(console, exePath); refused != kExitOk) {
        return refused;
    }
    if (int refused = requirePhysicsOutput(console, outPath, QStringLiteral("export"));
        refused != kExitOk) {
        return refused;
    }
    // The editor's start-up import, then its Save.
    ParameterSet set;
    if (FileError error = ImportFromExe(exePath, set.records()); !error.ok()) {
        return refuse(console, error);
    }
    RefreshDerived(set.records());
    const FileError error = SavePhysicsFile(outPath, set.records());
    return leftWritten(error) ? finishWritten(console, outPath, error) : refuse(console, error);
}

const Command& exportCommand() {
    static const Command command{
        QStringLiteral("export"),
        {QStringLiteral("GP3EXE"), QStringLiteral("OUT.qvp")},
        {},
        QStringLiteral("save the executable's values as a physics file"),
        QStringLiteral("Writes OUT.qvp as the editor's Save writes it right after the editor has\n"
                       "read GP3EXE, byte for byte: the values of GP3EXE with the editor's weight\n"
                       "rule (rear weight := 100 - front weight, then front := 100 - rear), every\n"
                       "other value with all its bits. Values outside the ranges that the editor\n"
                       "accepts are copied as they are.\n\n") +
            outputRulesHelp(),
        [](Console& console, const Invocation& given) {
            return runExport(console, given.operands[0], given.operands[1]);
        }};
    return command;
}

} // namespace vantrel::cli
