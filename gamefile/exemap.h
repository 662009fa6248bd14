// The executable parameter map: where in gp3.exe each parameter lives. The
// import reads the entries with an import position in that order; the update
// writes every entry in the order of its update position.
#pragma once

#include "model/fields.h"

#include <array>
#include <cstdint>

namespace vantrel {

enum class ExeConversion {
    None,          // the member's own bytes
    WeightScale,   // file = percent / 100 * 25; percent = file / 25 * 100
    RevScale16800, // file = max rpm * 16800 / 16600 (written only)
    RevScale17000, // file = max rpm * 17000 / 16600 (written only)
};

struct ExeMapEntry {
    std::int64_t offset;
    int width;
    FieldId field;
    ExeConversion conversion;
    int importPosition; // 0: never read
    int updatePosition;
};

// The import reads the kStoredFieldCount stored fields; the update writes
// them and three more copies.
inline constexpr int kExeWriteCount = 29;

namespace exe_map {
using F = FieldId;
using X = ExeConversion;
// By offset.
inline constexpr std::array<ExeMapEntry, kExeWriteCount> kExeMap{{
    {229163, 4, F::humanRacePower, X::None, 3, 4},
    {229170, 4, F::humanQualyPower, X::None, 4, 5},
    {1241472, 8, F::downforceDragRatio, X::None, 12, 13},
    {1241528, 8, F::maxRpm, X::RevScale17000, 0, 19},
    {1241536, 8, F::maxRpm, X::RevScale16800, 0, 18},
    {1241544, 8, F::maxRpm, X::None, 18, 17},
    {1241568, 8, F::flywheelInertia, X::None, 16, 15},
    {1241576, 8, F::finalDrive, X::None, 17, 16},
    {1241584, 8, F::rearWeight, X::WeightScale, 26, 27},
    {1241592, 8, F::frontWeight, X::WeightScale, 25, 26},
    {1241616, 8, F::brakingForce, X::None, 13, 14},
    {1241656, 8, F::cogHeight, X::None, 15, 29},
    {1241680, 8, F::wheelbase, X::None, 14, 28},
    {1241688, 8, F::frontTrack, X::None, 10, 11},
    {1241696, 8, F::rearTrack, X::None, 11, 12},
    {1241720, 8, F::mass, X::None, 2, 2},
    {1241736, 8, F::mass, X::None, 0, 3},
    {1241744, 8, F::inertiaX, X::None, 6, 7},
    {1241752, 8, F::inertiaY, X::None, 7, 8},
    {1241760, 8, F::inertiaZ, X::None, 8, 9},
    {1243672, 8, F::rearLatGrip, X::None, 22, 23},
    {1243688, 8, F::rearSlipAngle, X::None, 24, 25},
    {1243816, 8, F::rearLongGrip, X::None, 23, 24},
    {1244224, 8, F::frontLatGrip, X::None, 19, 20},
    {1244240, 8, F::frontSlipAngle, X::None, 21, 22},
    {1244368, 8, F::frontLongGrip, X::None, 20, 21},
    {1249636, 4, F::upshiftPenalty, X::None, 9, 10},
    {1249664, 4, F::mechanicalGrip, X::None, 5, 6},
    {1249672, 4, F::downforceCoef, X::None, 1, 1},
}};
} // namespace exe_map

using exe_map::kExeMap;

// The end of the furthest value: a file must be at least this long.
inline constexpr std::int64_t kExeMapEnd = 1249676;

// The entries in import order (the 26 read ones) and in update order (all 29).
std::array<const ExeMapEntry*, kStoredFieldCount> exeImportOrder();
std::array<const ExeMapEntry*, kExeWriteCount> exeUpdateOrder();

} // namespace vantrel
