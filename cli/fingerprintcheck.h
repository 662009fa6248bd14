// What the commands do with a game executable that does not look like the
// game: a warning where they only read it, a refusal where they would
// write into it, unless --force.
#pragma once

#include "cli/output.h"
#include "gamefile/exefingerprint.h"

#include <QString>

namespace vantrel::cli {

// One line on the error stream when the game executable at path does not
// look like the game: its values are read as they stand.
void warnIfUnlikeTheGame(Console& console, const QString& path, const ExeFingerprint& fingerprint);

// kExitOk when the game executable at path looks like the game, or when
// force is given (with warnIfUnlikeTheGame's line); otherwise the refusal,
// naming what differs, since writing into another program or another
// version of the game damages it.
int requireLikeTheGame(Console& console, const QString& path, const ExeFingerprint& fingerprint,
                       bool force);

} // namespace vantrel::cli
