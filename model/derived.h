// The relations that keep the derived values of the parameter set in line
// with the stored ones, on the records alone. Every formula is evaluated in
// IEEE double, one operation at a time, in the order written.
#pragma once

#include "model/fields.h"
#include "model/parameters.h"

#include <array>
#include <cstdint>

namespace vantrel {

// Constants of the engine formulas; each is the double nearest its decimal.
namespace engine {
inline constexpr double kReferenceRpm = 16600; // human powers are given at this rpm
inline constexpr double kTorqueRpmFactor = 5252;
inline constexpr double kTorqueScale = 1.24;
inline constexpr double kK1Slope = 0.173;
inline constexpr double kK1Divisor = 3600;
inline constexpr double kK2Slope = 0.067;
inline constexpr double kK2Divisor = 3000;
inline constexpr double kMiddleRegimeFrom = 10000;
inline constexpr double kHighRegimeFrom = 13000;
inline constexpr double kLowRegimeDivisor = 8096;
} // namespace engine

inline constexpr double kPercent = 100;

// Conversion of a double to int32 by truncation toward zero. The game's
// formulas never leave the int32 range for admitted inputs; outside it the
// result saturates at the int32 bounds, and a NaN gives 0, so that no input
// can make the conversion undefined.
std::int32_t truncToInt32(double value);

enum class PowerRegime { Low, Middle, High };

// R < 10000 is low, otherwise R < 13000 middle, otherwise high; a NaN
// compares false both times and falls in the high regime.
PowerRegime powerRegime(double maxRpm);

// Maximum torque of a human power: trunc(((H / 16600) * 5252) * 1.24).
std::int32_t torqueOfHumanPower(std::int32_t humanPower);

// Actual power at Max RPM from a human power at 16600 RPM.
double actualFromHumanPower(std::int32_t humanPower, double maxRpm);

// Human power from an actual power: the algebraic inverse, truncated. At
// Max RPM 0 the quotient has no value and the human power is 0.
std::int32_t humanFromActualPower(double actualPower, double maxRpm);

// The final drive ratio proportional to Max RPM.
double optimizedFinalDrive(double maxRpm);

// The slider position that shows a rear weight: trunc(rear weight), kept
// within the slider's range of 0 to 100.
int sliderPositionForRearWeight(double rearWeight);

inline constexpr int kWeightSliderMin = 0;
inline constexpr int kWeightSliderMax = 100;

// The computations of the page operations on the record alone, without
// the page's exchange with its controls; the pages' own operations (and
// RefreshDerived of the main window) keep the plain names.
void recalcFromHumanPowerInRecord(DrivetrainRecord& drivetrain);
void recalcFromActualPowerInRecord(DrivetrainRecord& drivetrain);
void optimizeFinalDriveInRecord(DrivetrainRecord& drivetrain);
void applyFrontWeightInRecord(ChassisRecord& chassis);
void applyRearWeightInRecord(ChassisRecord& chassis);
void applySliderWeightInRecord(ChassisRecord& chassis, int sliderPosition);
void syncEasyGripInRecord(TireRecord& tires);
void syncEasySlipAngleInRecord(TireRecord& tires);
void applyEasyGripInRecord(TireRecord& tires);
void applyEasySlipAngleInRecord(TireRecord& tires);

// A derived value and the stored values the formulas above compute it
// from: the one statement of which stored value feeds which derived one.
struct DerivedInputs {
    FieldId derived;
    std::array<FieldId, 2> inputs; // the same field twice where there is one
};

inline constexpr std::array<DerivedInputs, 6> kDerivedInputs{{
    {FieldId::actualRacePower, {FieldId::humanRacePower, FieldId::maxRpm}},
    {FieldId::actualQualyPower, {FieldId::humanQualyPower, FieldId::maxRpm}},
    {FieldId::maxRaceTorque, {FieldId::humanRacePower, FieldId::humanRacePower}},
    {FieldId::maxQualyTorque, {FieldId::humanQualyPower, FieldId::humanQualyPower}},
    {FieldId::easyGrip, {FieldId::frontLatGrip, FieldId::frontLatGrip}},
    {FieldId::easySlipAngle, {FieldId::rearSlipAngle, FieldId::rearSlipAngle}},
}};

const DerivedInputs& derivedInputs(FieldId derived);

// The effect of the main window's RefreshDerived on the records: the powers and torques from
// the human powers, the two easy-edit copies, then front -> rear and rear ->
// front. Returns the slider position it leaves.
int refreshDerivedInRecords(Records records);

} // namespace vantrel
