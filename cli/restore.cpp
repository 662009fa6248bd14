// restore GP3EXE: puts the safety copy that the first write made back over
// the game executable.
#include "cli/changelines.h"
#include "cli/command.h"
#include "cli/fingerprintcheck.h"
#include "cli/namechecks.h"
#include "gamefile/gameexe.h"
#include "packfile/storedvalues.h"

namespace vantrel::cli {
namespace {

// The stored values of a file, or none at all where it cannot be read (a
// missing or damaged executable is what a restore repairs).
StoredValues valuesOrNone(const QString& path) {
    // A failed read gives back a fresh object instead of stored, so values that the read may have
    // filled in before it failed never reach the printed differences.
    StoredValues stored;
    if (!readStoredValues(path, stored).ok()) {
        return StoredValues{};
    }
    return stored;
}

} // namespace

// Runs in a fixed order: the checks on the target, the values of both files, then the restore and
// its report. Each refusal returns before restoreExe is called, so a status of kExitRefused keeps
// its meaning that nothing was written.
int runRestore(Console& console, const QString& givenExePath, bool dryRun, bool force) {
    // A status other than kExitOk is returned as it stands; requireGameExe has the console and
    // does its own reporting.
    if (int refused = requireGameExe(console, givenExePath); refused != kExitOk) {
        return refused;
    }
    // The names the editor's update gave the executable and its copy.
    const QString exePath = gameExeAsFound(givenExePath);
    // A file that is gone or cannot be read is what a restore repairs; one
    // that reads as another program is not the game's to restore.
    if (ExeFingerprint fingerprint; readExeFingerprint(exePath, fingerprint).ok()) {
        // Reached only when the fingerprint could be read. force goes in here alone: it can let an
        // executable with other marks through, but it skips none of the checks that checkRestore
        // and restoreExe make on the copy.
        if (int refused = requireLikeTheGame(console, exePath, fingerprint, force);
            refused != kExitOk) {
            return refused;
        }
    }
    // Built from exePath, the name as found, and not from the name typed, so that the copy is
    // looked for beside the file that will be replaced.
    const QString copy = safetyCopyPath(exePath);
    // Both files are read before the restore, because afterwards the old values of the executable
    // are gone. What the copy holds now is what the executable will hold then, so it serves as the
    // new side of the report. An unreadable copy is not refused here; that is left to checkRestore
    // and restoreExe.
    const StoredValues before = valuesOrNone(exePath);
    const StoredValues after = valuesOrNone(copy);
    // One ending for both reports, so that a dry run and a real one differ only in "would restore"
    // and "restored". Both paths go into a single arg call, which fills the two places in one
    // pass: a "%2" within the first path is not replaced by the second.
    const QString done = QStringLiteral("%1 from %2").arg(shownPath(exePath), shownPath(copy));
    if (dryRun) {
        // The check comes before the first printed line, so a dry run that is refused shows no
        // changes that could not be made.
        if (FileError error = checkRestore(exePath); !error.ok()) {
            return refuse(console, error);
        }
        printDifferences(console, before, after);
        console.printLine(QStringLiteral("would restore ") + done);
        console.printLine(QLatin1String(kDryRunLine));
        return kExitOk;
    }
    // restoreExe makes checkRestore's checks, before anything is printed.
    const FileError error = restoreExe(exePath);
    // An error alone does not mean a refusal: when only the sync of the folder failed, the new
    // content is in place, and the run goes on to report it as written.
    if (!leftWritten(error)) {
        return refuse(console, error);
    }
    printDifferences(console, before, after);
    console.printLine(QStringLiteral("restored ") + done);
    // The error goes along even though the file was written: finishWritten prints a line for it
    // and returns kExitWrittenWithProblem instead of kExitOk.
    return finishWritten(console, exePath, error);
}

// The command is built on the first call and kept until the program ends, so the reference handed
// out stays valid and later calls build nothing.
const Command& restoreCommand() {
    static const Command command{
        QStringLiteral("restore"),
        {QStringLiteral("GP3EXE")},
        {QStringLiteral("dry-run"), QStringLiteral("force")},
        QStringLiteral("put the safety copy back over the executable"),
        QStringLiteral(
            "Before the first write into a game executable (by the editor's \"Update\n"
            "gp3.exe\", apply or set), it is copied with its metadata to its safety\n"
            "copy beside it, GP3EXE.vantrel-original; later writes leave that copy\n"
            "alone, and copying it back over GP3EXE by hand restores GP3EXE as well.\n"
            "restore puts the copy back over GP3EXE, replacing it only once complete,\n"
            "after checking that the copy is still a game executable long enough for\n"
            "the values and, when GP3EXE exists, of the same length. The copy stays, so\n"
            "a later write makes no new one, and GP3EXE can be written afterwards\n"
            "whatever the copy's read-only mark. As the editor does, restore finds\n"
            "GP3EXE in any case of its letters (gp3.exe names GP3.EXE), and the copy\n"
            "whatever the case of either name (gp3.exe.vantrel-original beside GP3.EXE,\n"
            "as the Windows build named it, and the reverse); two copies whose names\n"
            "differ only in case and whose bytes differ are refused, naming both. A\n"
            "copy that cannot be read now (held by another program) is refused with\n"
            "the advice to close that program and try again. A GP3EXE that\n"
            "does not look like the game's executable (see apply --help) is refused,\n"
            "naming what differs, unless --force is given.\n\n"
            "Prints one line for each stored value that changes in GP3EXE, as apply\n"
            "does, then:\n"
            "  restored GP3EXE from GP3EXE.vantrel-original\n"
            "When GP3EXE has been written but these lines cannot be printed, or its\n"
            "folder cannot be synced to the disk, the exit status is 3.\n\n"
            "Options:\n"
            "  --dry-run   make every check and print the lines (\"would restore ...\"),\n"
            "              then \"dry run: nothing was written\", and write nothing\n"
            "  --force     restore over a GP3EXE that does not look like the game's\n"
            "              executable, with a warning line\n"
            "  -h, --help  show this help\n"),
        [](Console& console, const Invocation& given) {
            // Takes operands[0] without looking at the count, so the one operand named above must
            // be present by the time this runs.
            return runRestore(console, given.operands[0], given.has(QStringLiteral("dry-run")),
                              given.has(QStringLiteral("force")));
        }};
    return command;
}

} // namespace vantrel::cli
