// The physics file's layout, written out here for the tests: every offset
// and size is a literal, never read from the format under test, so that a
// typo in the format fails a test.
#pragma once

#include "model/fields.h"

#include <QtGlobal>

namespace vantrel::test {

struct PhysicsRow {
    qint64 offset;
    int size;
    FieldId id;
};

// The file order with each field's offset and size.
// clang-format off
inline constexpr PhysicsRow kPhysicsRows[] = {
    // base block
    {0, 4, FieldId::downforceCoef},
    {4, 8, FieldId::mass},
    {12, 4, FieldId::humanRacePower},
    {16, 4, FieldId::humanQualyPower},
    {20, 4, FieldId::mechanicalGrip},
    {24, 8, FieldId::inertiaX},
    {32, 8, FieldId::inertiaY},
    {40, 8, FieldId::inertiaZ},
    {48, 4, FieldId::upshiftPenalty},
    {52, 8, FieldId::frontTrack},
    {60, 8, FieldId::rearTrack},
    {68, 8, FieldId::downforceDragRatio},
    {76, 8, FieldId::brakingForce},
    {84, 8, FieldId::flywheelInertia},
    // block A
    {92, 8, FieldId::finalDrive},
    {100, 8, FieldId::maxRpm},
    {108, 8, FieldId::frontLatGrip},
    {116, 8, FieldId::frontLongGrip},
    {124, 8, FieldId::frontSlipAngle},
    {132, 8, FieldId::rearLatGrip},
    {140, 8, FieldId::rearLongGrip},
    {148, 8, FieldId::rearSlipAngle},
    // block B
    {156, 8, FieldId::frontWeight},
    {164, 8, FieldId::rearWeight},
    {172, 8, FieldId::wheelbase},
    {180, 8, FieldId::cogHeight},
};
// clang-format on

} // namespace vantrel::test
