// apply IN GP3EXE: what the editor writes into gp3.exe when it has read it,
// loaded the physics file (or taken the values of a pack) and run "Update
// gp3.exe".
#include "cli/command.h"
#include "cli/exeupdate.h"
#include "cli/namechecks.h"
#include "cli/valuechecks.h"
#include "gamefile/gameexe.h"
#include "model/derived.h"
#include "packfile/jsonpack.h"
#include "packfile/storedvalues.h"
#include "physfile/physfile.h"

namespace vantrel::cli {

// The values meet in three holders. "before" keeps the stored values GP3EXE had, "set" starts as
// the full set read from GP3EXE and is then changed in place, and "in" has just what IN holds.
// Each step hands back its refusal at once, and the write is the last step, so a refused IN or
// GP3EXE is never written to.
int runApply(Console& console, const QString& inPath, const QString& exePath, bool dryRun,
             bool force) {
    // Judged by the name alone, before a file is opened here. Every name with neither of the two
    // extensions counts as a game executable, so swapped operands, as in "apply gp3.exe
    // monza.qvp", get an answer about their order instead of a complaint about the content of
    // monza.qvp.
    if (fileKindOf(inPath) == FileKind::GameExe) {
        return refuse(
            console, inPath,
            QStringLiteral("the name ends neither in %1 nor in %2, so it is neither a "
                           "physics file nor a pack of values; apply takes one of "
                           "them first, then the game executable")
                .arg(QLatin1String(kPhysicsFileExtension), QLatin1String(kJsonExtension)));
    }
    // Status convention of the helpers that return int: kExitOk means go on, and any other value
    // is passed up unchanged, with no message added here.
    if (int refused = requireGameExe(console, exePath); refused != kExitOk) {
        return refused;
    }
    // The editor's start-up import, Load of the physics file, then its
    // update: the pages are read with their range tests first.
    StoredValues before;
    // Filled from GP3EXE first and overlaid with IN later. This order is what makes a short
    // physics file or a small pack work: with a pack that holds only maxRpm, the other values are
    // already those of the executable.
    ParameterSet set;
    // Links the import to the write: importGameExe fills it and writeGameExe takes it back, so
    // both calls must be given the same exePath within one run.
    ExeReading read;
    // Must come before storeAndCheck, which would otherwise lay the values of IN over a set that
    // does not hold the executable's yet. This is also the one step that gets "force"; the range
    // checks below do not know of it, so forcing does not let a refused value through.
    if (int refused = importGameExe(console, exePath, force, before, set, read);
        refused != kExitOk) {
        return refused;
    }
    // Kept apart from "set" so that a value IN holds can still be told from one it lacks; read
    // straight into the records, the two would look alike.
    StoredValues in;
    // Read after the executable, so when both files are bad the refusal is about GP3EXE. The error
    // is passed on whole here, whereas the check below yields only a text and needs inPath beside
    // it.
    if (FileError error = readStoredValues(inPath, in); !error.ok()) {
        return refuse(console, error);
    }
    // Wording for a value that IN lacks. The set that is checked mixes two files, and without this
    // remark a refusal naming IN could send the user looking for a value that is not in it.
    const QString kept =
        QStringLiteral("kept from %1, as this file does not hold it").arg(shownPath(exePath));
    // Stores IN over the executable's values and checks the merged set, in place. An empty text
    // means that it passed; anything else is the reason for the refusal. Nothing may be written
    // before this point, as the two files can only be judged together.
    if (const QString problem = storeAndCheck(in, set.records(), kept, exePath);
        !problem.isEmpty()) {
        return refuse(console, inPath, problem);
    }
    // Compares and writes from two sides: "before" for the old values, the merged records for the
    // new. dryRun is used nowhere else in this function, so a dry run goes through every refusal
    // above exactly as a real one does.
    return writeGameExe(console, exePath, before, set.records(), read, dryRun);
}

// The static is built at the first call and lives until the program ends, so its address may be
// kept, as the table of commands does. The initializers follow the order of Command's members:
// name, operands, options, summary, details, run. An option is spelled in three places that must
// agree: the list here, the help text and the has() calls at the end.
const Command& applyCommand() {
    static const Command command{
        QStringLiteral("apply"),
        {QStringLiteral("IN"), QStringLiteral("GP3EXE")},
        {QStringLiteral("dry-run"), QStringLiteral("force")},
        QStringLiteral("write the values of a physics file or a pack into the executable"),
        QStringLiteral(
            "IN is a physics file (IN.qvp) or a pack of values in JSON (IN.json, as\n"
            "export writes it and show --json prints it).\n\n"
            "Writes the values of IN.qvp into GP3EXE as the editor does when it has\n"
            "read GP3EXE, loaded IN.qvp and run \"Update gp3.exe\", byte for byte: values that\n"
            "an older, shorter IN.qvp lacks keep those of GP3EXE; the weight rule\n"
            "applies (rear weight := 100 - front weight, then front := 100 - rear); the\n"
            "26 values, a second copy of the mass and two rev values scaled from Max\n"
            "RPM are written, and no other byte changes.\n\n"
            "A pack changes the values whose keys it holds, bit for bit, and keeps the\n"
            "others of GP3EXE (as does a key whose value is null); \"derived\" is\n"
            "ignored. Its values are taken as if typed on the editor's pages: a front\n"
            "weight sets the rear weight to 100 - front and keeps its own bits, as the\n"
            "front weight field does; a rear weight given without the front weight\n"
            "sets the front to 100 - rear, as the rear weight field does. So a rear\n"
            "weight that is not 100 - front is rebuilt. The pack is read\n"
            "strictly: an unknown, derived or repeated key, a value of the wrong type\n"
            "(an integer field takes JSON integers within 32 bits only; a decimal\n"
            "field any JSON number, or \"nan\", \"inf\" and \"-inf\", which are refused as\n"
            "not finite), or anything that is not plain JSON, is refused naming the key\n"
            "or the line.\n\n"
            "GP3EXE must be a Windows executable (it starts with MZ and has a PE header\n"
            "where that points). Before the first write into it, apply copies it to\n"
            "GP3EXE.vantrel-original, the safety copy, and prints one line naming it;\n"
            "later writes leave the copy alone, and restore puts it back.\n\n"
            "GP3EXE must look like the game's executable: apply refuses one whose second\n"
            "copy of the mass is not bit for bit its mass, or whose two rev values are\n"
            "not what an update writes for its Max RPM (another program, or another\n"
            "version of the game, which writing at these offsets would damage), naming\n"
            "what differs, unless --force is given.\n\n"
            "Like the editor, apply refuses a set in which a value lies outside the\n"
            "range the editor accepts (see show --help), or is not a finite number; it\n"
            "names the first such value (page by page, derived values included) and\n"
            "writes nothing.\n\n"
            "GP3EXE is written as it is when apply runs: bytes another program wrote\n"
            "outside the 29 values stay; a change made while apply runs refuses it.\n\n"
            "Prints one line for each stored value that changes in GP3EXE:\n"
            "  key: old -> new\n"
            "When no byte of GP3EXE would change, it is left as it was (not\n"
            "rewritten, its times unchanged, no safety copy made) and apply prints\n"
            "  nothing changed: GP3EXE already holds these values and was left as it is\n"
            "When GP3EXE has been written but these lines cannot be printed (standard\n"
            "output full or closed), or its folder cannot be synced to the disk, the\n"
            "exit status is 3.\n\n"
            "Options:\n"
            "  --dry-run   make every check and print the lines, then \"dry run: nothing\n"
            "              was written\", and write nothing, not even the safety copy\n"
            "              (\"would make the safety copy ...\" says it would be made),\n"
            "              and sync nothing to the disk\n"
            "  --force     write into a GP3EXE that does not look like the game's\n"
            "              executable, with a warning line\n"
            "  -h, --help  show this help\n"),
        [](Console& console, const Invocation& given) {
            // Indexing relies on runCommand, which has compared the number of operands with the
            // two named above. has() answers false for a name that is not in the list, so a
            // misspelled option here would silently count as not given.
            return runApply(console, given.operands[0], given.operands[1],
                            given.has(QStringLiteral("dry-run")),
                            given.has(QStringLiteral("force")));
        }};
    return command;
}

} // namespace vantrel::cli
