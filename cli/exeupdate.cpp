/*
 * Reads a game executable's values for an update and later writes the edited set back, printing
 * what changed. importGameExe has to run first: it fills before, set and read, which are then
 * handed to writeGameExe. The stamp in read ties the two steps together, so that a file changed in
 * between is refused. The change lines compare before with what an import of the written file
 * would give, not with the set itself.
 */
#include "cli/exeupdate.h"

#include "cli/changelines.h"
#include "cli/fingerprintcheck.h"
#include "gamefile/gameexe.h"
#include "model/derived.h"

namespace vantrel::cli {

namespace {

// The stored values as an import of the updated executable will read them.
StoredValues importedAfterUpdate(ConstRecords written) {
    ParameterSet imported;
    importAfterUpdate(written, imported.records());
    return StoredValues::whole(imported);
}

} // namespace

int importGameExe(Console& console, const QString& exePath, bool force, StoredValues& before,
                  ParameterSet& set, ExeReading& read) {
    if (FileError error = importForUpdate(exePath, set.records(), read); !error.ok()) {
        return refuse(console, error);
    }
    // Read after the file the update is to write: a change in between
    // refuses the update as a change since its import does.
    ExeFingerprint fingerprint;
    if (FileError error = readExeFingerprint(exePath, fingerprint); !error.ok()) {
        return refuse(console, error);
    }
    if (int refused = requireLikeTheGame(console, exePath, fingerprint, force);
        refused != kExitOk) {
        return refused;
    }
    // Copied ahead of the refresh, which may alter values in set: the change lines have to start
    // from what the file held.
    before = StoredValues::whole(set);
    refreshDerivedInRecords(set.records());
    return kExitOk;
}

int writeGameExe(Console& console, const QString& exePath, const StoredValues& before,
                 ConstRecords set, const ExeReading& read, bool dryRun) {
    // Tested ahead of the dry run as well, so an unchanged set does not reach UpdateExe in either
    // mode.
    if (updateChangesNothing(read, set)) {
        return reportUnchanged(console, exePath, dryRun);
    }
    UpdateOptions options;
    options.readAs = &read.stamp;
    options.dryRun = dryRun;
    UpdateResult updated;
    const FileError error = UpdateExe(exePath, set, options, &updated);
    const QString& copyMade = updated.safetyCopyMade;
    if (dryRun) {
        if (!error.ok()) {
            return refuse(console, error);
        }
        if (!copyMade.isEmpty()) {
            console.printLine(
                QStringLiteral("would make the safety copy %1").arg(shownPath(copyMade)));
        }
        printDifferences(console, before, importedAfterUpdate(set));
        console.printLine(QLatin1String(kDryRunLine));
        return kExitOk;
    }
    // Printed before the error is looked at: the copy may have been made even though the write
    // after it failed, and the user should know of it.
    if (!copyMade.isEmpty()) {
        console.printLine(QStringLiteral("made the safety copy %1 (the restore command puts it "
                                         "back)")
                              .arg(shownPath(copyMade)));
    }
    if (!leftWritten(error)) {
        return refuse(console, error);
    }
    printDifferences(console, before, importedAfterUpdate(set));
    return finishWritten(console, exePath, error);
}

} // namespace vantrel::cli
