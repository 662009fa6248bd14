// export GP3EXE OUT [--json]: what the editor's Save writes right after its
// start-up import, or the values as show --json prints them, as a pack.
#include "cli/command.h"
#include "cli/fingerprintcheck.h"
#include "cli/namechecks.h"
#include "gamefile/gameexe.h"
#include "model/derived.h"
#include "packfile/jsonpack.h"
#include "packfile/storedvalues.h"
#include "physfile/physfile.h"

namespace vantrel::cli {
namespace {

int exportPhysicsFile(Console& console, const QString& exePath, const QString& outPath) {
    // The output name is checked before the executable is opened, so a wrong name is refused
    // without reading anything.
    if (int refused =
            requireOutputKind(console, outPath, FileKind::PhysicsFile, QStringLiteral("export"));
        refused != kExitOk) {
        return refused;
    }
    // The editor's start-up import, then its Save.
    ParameterSet set;
    ExeFingerprint fingerprint;
    if (FileError error = ImportFromExe(exePath, set.records(), fingerprint); !error.ok()) {
        return refuse(console, error);
    }
    // The fingerprint comes from the same import call as the values. An unlikely executable gets a
    // warning and no more, since nothing is written into it here.
    warnIfUnlikeTheGame(console, exePath, fingerprint);
    // The set has to be refreshed before the save for the weights to follow the rule in the help.
    // Stored weights of front 45 and rear 60 are saved as rear 100 - 45 = 55, then front 100 - 55
    // = 45.
    refreshDerivedInRecords(set.records());
    const FileError error = SavePhysicsFile(outPath, set.records());
    // When the content is in place but an error remains, the file counts as written and
    // finishWritten gives the status; otherwise the command is refused.
    return leftWritten(error) ? finishWritten(console, outPath, error) : refuse(console, error);
}

int exportPack(Console& console, const QString& exePath, const QString& outPath) {
    // The label reads export --json even when the name alone chose a pack. This check is also what
    // refuses --json with a name such as OUT.qvp.
    if (int refused =
            requireOutputKind(console, outPath, FileKind::Json, QStringLiteral("export --json"));
        refused != kExitOk) {
        return refused;
    }
    StoredValues stored;
    ExeFingerprint fingerprint;
    // The values are read as stored and no refresh follows, unlike in exportPhysicsFile: front 45
    // and rear 60 go into the pack as 45 and 60. Adding a refresh here would break the bit for bit
    // return through apply.
    if (FileError error = readStoredValues(exePath, stored, &fingerprint); !error.ok()) {
        return refuse(console, error);
    }
    warnIfUnlikeTheGame(console, exePath, fingerprint);
    const FileError error = writePack(outPath, stored);
    return leftWritten(error) ? finishWritten(console, outPath, error) : refuse(console, error);
}

} // namespace

int runExport(Console& console, const QString& exePath, const QString& outPath, bool json) {
    // Checked ahead of the output name, so when both names are wrong the refusal is about the
    // executable.
    if (int refused = requireGameExe(console, exePath); refused != kExitOk) {
        return refused;
    }
    // Either the option or the name is enough for a pack. With --json the name is not consulted
    // here, and exportPack checks it.
    return json || fileKindOf(outPath) == FileKind::Json
               ? exportPack(console, exePath, outPath)
               : exportPhysicsFile(console, exePath, outPath);
}

const Command& exportCommand() {
    // The number is filled into the long literal alone, since the call to arg binds tighter than
    // the +. A percent sign in the text of outputRulesHelp is therefore left as it is.
    static const Command command{
        QStringLiteral("export"),
        {QStringLiteral("GP3EXE"), QStringLiteral("OUT")},
        {QStringLiteral("json")},
        QStringLiteral("save the executable's values as a physics file or a pack"),
        QStringLiteral("OUT is a physics file (OUT.qvp) or a pack of values (OUT.json).\n\n"
                       "Writes OUT.qvp as the editor's Save writes it right after the editor has\n"
                       "read GP3EXE, byte for byte: the values of GP3EXE with the editor's weight\n"
                       "rule (rear weight := 100 - front weight, then front := 100 - rear), every\n"
                       "other value with all its bits. Values outside the ranges that the editor\n"
                       "accepts are copied as they are, where the editor's Save refuses them.\n"
                       "A GP3EXE that does not look like the game's executable (see apply\n"
                       "--help) is read all the same, with one warning line on standard error\n"
                       "naming what differs.\n\n"
                       "Writes OUT.json as show --json prints the values of GP3EXE (the weights\n"
                       "as stored, converted to percent), line ends LF on every system, so that\n"
                       "apply OUT.json GP3EXE writes them back bit for bit, but for a rear\n"
                       "weight that is not 100 - front weight: apply takes the weights as typed\n"
                       "and sets the rear weight to 100 - front. The editor's Save of a pack\n"
                       "writes the weights rebuilt by its import instead. OUT.json must end in\n"
                       ".json, and so must the file it leads to when it is a link; an existing\n"
                       "file longer than %1 bytes is never replaced.\n\n")
                .arg(kLongestJsonPack) +
            outputRulesHelp() +
            QStringLiteral("\nOptions:\n"
                           "  --json      write a pack; OUT must end in .json (a name that ends\n"
                           "              in .json is written as a pack without it, too)\n"
                           "  -h, --help  show this help\n"),
        [](Console& console, const Invocation& given) {
            return runExport(console, given.operands[0], given.operands[1],
                             given.has(QStringLiteral("json")));
        }};
    return command;
}

} // namespace vantrel::cli
