/*
 * Computes the values that follow from others: torque and actual power from human power and rpm,
 * human power back from actual power, the final drive, the weight split, and the tire values
 * behind one easy setting. The plain functions hold the formulas, and the InRecord functions apply
 * them to a record in place. refreshDerivedInRecords runs the direction from stored to derived
 * fields for all three records.
 */
#include "model/derived.h"

#include "model/defaults.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vantrel {
using namespace engine;

namespace {

// Is 1 at kReferenceRpm and changes linearly with the distance from it.
double factorK1(double maxRpm) {
    return (((kReferenceRpm - maxRpm) * kK1Slope) / kK1Divisor) + 1;
}

// Is 1 at kHighRegimeFrom, so the Middle formula, which divides by it, meets the High formula
// there without a step.
double factorK2(double maxRpm) {
    return (((kHighRegimeFrom - maxRpm) * kK2Slope) / kK2Divisor) + 1;
}

} // namespace

// Casting a NaN or an out-of-range double to int32 is undefined behaviour, so NaN becomes 0 and
// values beyond the range are clamped to its ends.
std::int32_t truncToInt32(double value) {
    if (std::isnan(value)) {
        return 0;
    }
    // 2^31 and -2^31 - 1 are exact doubles; strictly between them the
    // conversion is defined and truncates toward zero.
    constexpr double kAboveMax = 2147483648.0;
    constexpr double kBelowMin = -2147483649.0;
    if (value >= kAboveMax) {
        return std::numeric_limits<std::int32_t>::max();
    }
    if (value <= kBelowMin) {
        return std::numeric_limits<std::int32_t>::min();
    }
    return static_cast<std::int32_t>(value);
}

// Each bound belongs to the regime above it. A NaN fails both comparisons and so counts as High.
PowerRegime powerRegime(double maxRpm) {
    if (maxRpm < kMiddleRegimeFrom) {
        return PowerRegime::Low;
    }
    if (maxRpm < kHighRegimeFrom) {
        return PowerRegime::Middle;
    }
    return PowerRegime::High;
}

std::int32_t torqueOfHumanPower(std::int32_t humanPower) {
    const double h = humanPower;
    return truncToInt32(((h / kReferenceRpm) * kTorqueRpmFactor) * kTorqueScale);
}

double actualFromHumanPower(std::int32_t humanPower, double maxRpm) {
    const double h = humanPower;
    const double r = maxRpm;
    switch (powerRegime(r)) {
    case PowerRegime::Low:
        return (((h * r) / kReferenceRpm) * r) / kLowRegimeDivisor;
    case PowerRegime::Middle: {
        const double scaled = (h * r) / kReferenceRpm;
        const double k1 = factorK1(r);
        const double product = scaled * k1;
        const double k2 = factorK2(r);
        return product / k2;
    }
    case PowerRegime::High:
        break;
    }
    const double scaled = (h * r) / kReferenceRpm;
    return scaled * factorK1(r);
}

// Undoes actualFromHumanPower step by step within the same regime. The result is truncated, not
// rounded, so a quotient of 799.9999 gives 799.
std::int32_t humanFromActualPower(double actualPower, double maxRpm) {
    const double p = actualPower;
    const double r = maxRpm;
    // Without this, a nonzero power would divide to infinity and come out as an int32 limit.
    if (r == 0) {
        return 0;
    }
    switch (powerRegime(r)) {
    case PowerRegime::Low:
        return truncToInt32((((p / r) * kReferenceRpm) / r) * kLowRegimeDivisor);
    case PowerRegime::Middle: {
        const double scaled = (p / r) * kReferenceRpm;
        const double k1 = factorK1(r);
        const double quotient = scaled / k1;
        const double k2 = factorK2(r);
        return truncToInt32(quotient * k2);
    }
    case PowerRegime::High:
        break;
    }
    const double scaled = (p / r) * kReferenceRpm;
    return truncToInt32(scaled / factorK1(r));
}

// Scales in proportion to rpm: 8300, half the default 16600, gives half the default ratio,
// 2.924369748.
double optimizedFinalDrive(double maxRpm) {
    return (kDefaultFinalDrive * maxRpm) / kDefaultMaxRpm;
}

// The fraction is dropped before the limits apply, so 54.9 counts as 54.
int sliderPositionForRearWeight(double rearWeight) {
    const std::int32_t position = truncToInt32(rearWeight);
    if (position < kWeightSliderMin) {
        return kWeightSliderMin;
    }
    if (position > kWeightSliderMax) {
        return kWeightSliderMax;
    }
    return position;
}

void recalcFromHumanPowerInRecord(DrivetrainRecord& d) {
    d.m_maxRaceTorque = torqueOfHumanPower(d.m_humanRacePower);
    d.m_maxQualyTorque = torqueOfHumanPower(d.m_humanQualyPower);
    d.m_actualRacePower = actualFromHumanPower(d.m_humanRacePower, d.m_maxRpm);
    d.m_actualQualyPower = actualFromHumanPower(d.m_humanQualyPower, d.m_maxRpm);
}

// Human power has to be computed first, since the torques are taken from it. Actual power stays as
// given, even where the truncated human power would no longer produce it exactly.
void recalcFromActualPowerInRecord(DrivetrainRecord& d) {
    d.m_humanRacePower = humanFromActualPower(d.m_actualRacePower, d.m_maxRpm);
    d.m_humanQualyPower = humanFromActualPower(d.m_actualQualyPower, d.m_maxRpm);
    d.m_maxRaceTorque = torqueOfHumanPower(d.m_humanRacePower);
    d.m_maxQualyTorque = torqueOfHumanPower(d.m_humanQualyPower);
}

void optimizeFinalDriveInRecord(DrivetrainRecord& d) {
    d.m_finalDrive = optimizedFinalDrive(d.m_maxRpm);
}

void applyFrontWeightInRecord(ChassisRecord& c) {
    c.m_rearWeight = kPercent - c.m_frontWeight;
}

void applyRearWeightInRecord(ChassisRecord& c) {
    c.m_frontWeight = kPercent - c.m_rearWeight;
}

void applySliderWeightInRecord(ChassisRecord& c, int sliderPosition) {
    c.m_rearWeight = sliderPosition;
    c.m_frontWeight = kPercent - c.m_rearWeight;
}

void syncEasyGripInRecord(TireRecord& t) {
    t.m_easyGrip = t.m_frontLatGrip;
}

void syncEasySlipAngleInRecord(TireRecord& t) {
    t.m_easySlipAngle = t.m_rearSlipAngle;
}

// The front lateral grip is the base, and the other three keep their default ratio to it: 995,
// half of 1990, gives a rear lateral grip of 991.80955.
void applyEasyGripInRecord(TireRecord& t) {
    const double e = t.m_easyGrip;
    t.m_frontLatGrip = e;
    t.m_rearLatGrip = (e * kDefaultRearLatGrip) / kDefaultFrontLatGrip;
    t.m_frontLongGrip = (e * kDefaultFrontLongGrip) / kDefaultFrontLatGrip;
    t.m_rearLongGrip = (e * kDefaultRearLongGrip) / kDefaultFrontLatGrip;
}

// Here the rear angle is the base, unlike the grip: -2 gives a front angle of -2.11.
void applyEasySlipAngleInRecord(TireRecord& t) {
    const double s = t.m_easySlipAngle;
    t.m_frontSlipAngle = (s * kDefaultFrontSlipAngle) / kDefaultRearSlipAngle;
    t.m_rearSlipAngle = s;
}

// The field must have a row in kDerivedInputs, because the search result is dereferenced directly.
const DerivedInputs& derivedInputs(FieldId derived) {
    return *std::find_if(kDerivedInputs.begin(), kDerivedInputs.end(),
                         [derived](const DerivedInputs& d) { return d.derived == derived; });
}

int refreshDerivedInRecords(Records r) {
    recalcFromHumanPowerInRecord(r.drivetrain);
    syncEasyGripInRecord(r.tires);
    syncEasySlipAngleInRecord(r.tires);
    // The front weight goes first and so decides the split: a front of 46 sets the rear to 54,
    // whatever it held. In the other order the stored front weight would be overwritten from the
    // rear.
    applyFrontWeightInRecord(r.chassis);
    applyRearWeightInRecord(r.chassis);
    return sliderPositionForRearWeight(r.chassis.m_rearWeight);
}

} // namespace vantrel
