// The update of a game executable as the editor makes it: its start-up
// import from the file the update is to write, then the write, with the
// change lines it made.
#pragma once

#include "cli/output.h"
#include "gamefile/gameexe.h"
#include "packfile/storedvalues.h"

#include <QString>

namespace vantrel::cli {

// The editor's start-up import of the game executable its update is to
// write, from one open file refused as the update refuses it, then
// requireLikeTheGame. before gets the stored values as imported, set the
// same values refreshed as the pages show them, read the file as it was
// read. kExitOk, or the refusal.
int importGameExe(Console& console, const QString& exePath, bool force, StoredValues& before,
                  ParameterSet& set, ExeReading& read);

// Writes the set into the game executable as the editor's update does,
// refused when it is no longer the file read, or on a dry run makes the
// update's every step before its first write; then prints the change lines
// from before: first a line naming the safety copy when the write makes one
// (or would), and a dry run's last line. A set that would leave every byte
// of the file as read is not written at all and says so.
int writeGameExe(Console& console, const QString& exePath, const StoredValues& before,
                 ConstRecords set, const ExeReading& read, bool dryRun);

} // namespace vantrel::cli
