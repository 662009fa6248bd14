// The stored values of a file as the command line reads them: from a game
// executable as the import reads them, from a physics file as stored, from
// a pack as it gives them.
#pragma once

#include "fileio/fileio.h"
#include "gamefile/exefingerprint.h"
#include "packfile/storedvalues.h"

#include <QString>

namespace vantrel::cli {

// An executable: ImportFromExe alone, with no refresh, so that the values
// are the file's own (weights in percent). A physics file: the fields its
// layout holds. A pack: the values it gives. fingerprint (when given) gets
// whether an executable looks like the game; any other file agrees.
FileError readStoredValues(const QString& path, StoredValues& out,
                           ExeFingerprint* fingerprint = nullptr);

} // namespace vantrel::cli
