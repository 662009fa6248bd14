/*
 * Turns a fingerprint that does not agree with the game into a warning or a refusal, with the same
 * description of the mismatch in both. Commands that only read go on after the warning; a write is
 * stopped with kExitRefused unless force is given.
 */
#include "cli/fingerprintcheck.h"

namespace vantrel::cli {

namespace {

QString unlikeTheGameText(const ExeFingerprint& fingerprint) {
    // Both arguments go into one arg call, which replaces the markers in a single pass, so a
    // percent sign followed by a digit in the fingerprint text stays as it is.
    return QStringLiteral("does not look like the Grand Prix 3 executable %1 knows: %2")
        .arg(programName(), fingerprint.text());
}

} // namespace

void warnIfUnlikeTheGame(Console& console, const QString& path, const ExeFingerprint& fingerprint) {
    if (!fingerprint.agrees()) {
        console.reportError(QStringLiteral("%1: warning: %2; its values are read as they stand")
                                .arg(shownPath(path), unlikeTheGameText(fingerprint)));
    }
}

int requireLikeTheGame(Console& console, const QString& path, const ExeFingerprint& fingerprint,
                       bool force) {
    if (fingerprint.agrees()) {
        return kExitOk;
    }
    if (force) {
        console.reportError(QStringLiteral("%1: warning: %2; going ahead, as --force asks")
                                .arg(shownPath(path), unlikeTheGameText(fingerprint)));
        return kExitOk;
    }
    return refuse(console, path,
                  unlikeTheGameText(fingerprint) +
                      QStringLiteral(", so writing into it could damage it; nothing was written "
                                     "(--force writes all the same)"));
}

} // namespace vantrel::cli
