// Physics files: one parameter set as 26 unaligned little-endian values with
// no header. The writer always writes the full layout; the reader also takes
// the two shorter layouts that lack the last one or two blocks.
#pragma once

#include "fileio/fileio.h"
#include "model/fields.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <optional>

namespace vantrel {

namespace physics_layout {
using F = FieldId;
// File order: the base block (14 fields), block A (8), block B (4).
inline constexpr std::array<FieldId, kStoredFieldCount> kPhysicsFileFields{
    F::downforceCoef,  F::mass,
    F::humanRacePower, F::humanQualyPower,
    F::mechanicalGrip, F::inertiaX,
    F::inertiaY,       F::inertiaZ,
    F::upshiftPenalty, F::frontTrack,
    F::rearTrack,      F::downforceDragRatio,
    F::brakingForce,   F::flywheelInertia,
    F::finalDrive,     F::maxRpm,
    F::frontLatGrip,   F::frontLongGrip,
    F::frontSlipAngle, F::rearLatGrip,
    F::rearLongGrip,   F::rearSlipAngle,
    F::frontWeight,    F::rearWeight,
    F::wheelbase,      F::cogHeight,
};
} // namespace physics_layout

using physics_layout::kPhysicsFileFields;

// The layouts a reader accepts: how many bytes, how many leading fields.
struct PhysicsLayout {
    qint64 bytes;
    std::size_t fields;
};

inline constexpr std::array<PhysicsLayout, 4> kPhysicsLayouts{{
    {0, 0},    // empty: nothing changes
    {92, 14},  // base block only
    {156, 22}, // base block and block A
    {188, 26}, // complete; bytes past it are ignored
}};

inline constexpr qint64 kPhysicsFileSize = 188;

// The extension of physics files, with its dot.
inline constexpr char kPhysicsFileExtension[] = ".qvp";

// True when the name ends in the extension of physics files, in any case.
bool hasPhysicsFileName(const QString& path);

// The extension without its dot ("qvp"), which a file chooser appends to a
// name typed without one.
QString physicsFileSuffix();
// The name filter a file chooser offers: "Physics Files (*.qvp)".
QString physicsFileFilter();

// The longest existing file that a save replaces. A physics file is 188
// bytes, but a longer one still loads (the rest is ignored), so a file of a
// few kilobytes may well be one; a game executable holds its parameters past
// its first megabyte. Anything longer is taken for a file that is not ours.
inline constexpr qint64 kLongestReplacedPhysicsFile = 64 * 1024;

// What a save may replace (fileio judges it on the file the save opens):
// neither a mistyped name nor a link ever overwrites a game executable.
inline constexpr ReplaceRule kReplaceablePhysicsFile{kPhysicsFileExtension,
                                                     kLongestReplacedPhysicsFile, "a physics file"};

// The number of leading fields a file of this length holds, or nothing for a
// length that is none of the layouts (a damaged file).
std::optional<std::size_t> physicsFieldsPresent(qint64 length);

// The 188 bytes of a complete physics file.
QByteArray encodePhysicsFile(ConstRecords records);

// Stores the fields that data holds into the records; the others keep their
// values. A damaged length is refused (DamagedLength) and changes nothing.
FileError decodePhysicsFile(const QByteArray& data, const QString& path, Records records);

// How a save goes.
struct SaveOptions {
    // Every step before the first write, then nothing written.
    bool dryRun = false;
    // The stamp of a load of path: any change since that load refuses the
    // save (Changed).
    const FileStamp* readAs = nullptr;
};

// Writes the set to path, created or replaced only once complete; refused
// with nothing written over a file kReplaceablePhysicsFile does not allow.
FileError SavePhysicsFile(const QString& path, ConstRecords records,
                          const SaveOptions& options = {});

// What a load found in the file: how many of the leading fields of the file
// order it held, and how many bytes past the full layout it ignored.
struct PhysicsFileLoad {
    std::size_t fieldsPresent = 0;
    qint64 ignoredBytes = 0;
    FileStamp stamp; // the file read, the readAs of a save made from it
};

// Reads path with read access only; on any failure nothing changes. The
// second form also tells what it found.
FileError LoadPhysicsFile(const QString& path, Records records);
FileError LoadPhysicsFile(const QString& path, Records records, PhysicsFileLoad& loaded);

} // namespace vantrel
