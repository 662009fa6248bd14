// Whether an executable is the build of the game whose layout the map
// describes. Beside the values the import reads, the game keeps three that
// only an update writes: a second copy of the mass and two rev values
// scaled from Max RPM. In the game as shipped and after every update they
// are exactly what an update writes for the values read; a file where they
// are not is very likely another program or another version of the game,
// which writing at these offsets would damage.
#pragma once

#include "gamefile/exemap.h"
#include "model/parameters.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace vantrel {

struct ExeFingerprint {
    // Each difference as a phrase for the user ("its two copies of the mass
    // differ (605 and 1.2e-244)"); empty when the file agrees.
    QStringList differences;

    bool agrees() const { return differences.isEmpty(); }
    // The differences joined by "; ".
    QString text() const;
};

// The file's bytes at an entry of the map.
using ExeBytesAt = std::function<const char*(const ExeMapEntry&)>;

// Compares the write-only values of a file with what an update writes for
// imported, the stored values as the import read them from the same file.
ExeFingerprint fingerprintOf(const ExeBytesAt& bytesAt, ConstRecords imported);

// The fingerprint of an image of gp3.exe that reaches the end of the map.
ExeFingerprint fingerprintOfImage(const QByteArray& image);

} // namespace vantrel
