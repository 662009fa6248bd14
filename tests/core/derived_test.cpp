/*
 * Pins the arithmetic of the derived values: truncation to int32, power and torque from human
 * power and back, the final drive, the weight split, the easy tire settings and the refresh that
 * brings a whole set into line. The tests put inputs into plain records, call a recalculation that
 * works in place, then read the members it changed. Where the last bit or the order of operations
 * matters they compare bit patterns, elsewhere values or tolerances. Inputs must be in the record
 * before the call, because the derived members are overwritten from them.
 */
#include "model/defaults.h"
#include "model/derived.h"
#include "model/textform.h"
#include "support/synthetic_exe.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace vantrel {
namespace {

// Comparing bit patterns is stricter than EXPECT_DOUBLE_EQ, which accepts neighbours up to 4 units
// in the last place, and than ==, which takes 0 and -0 as equal.
std::uint64_t bits(double value) {
    return std::bit_cast<std::uint64_t>(value);
}

// The expected side is a bit pattern, so a constant that is off by one unit in the last place
// fails under its own name.
struct ConstantBits {
    const char* name;
    double value;
    std::uint64_t expected;
};

TEST(DerivedConstants, AreTheNearestDoublesOfTheirDecimals) {
    // These decimals have no exact double, so the patterns are written out as literals. Taking
    // bits() of the same decimal here would only compare the compiler's rounding with itself.
    const ConstantBits cases[] = {
        {"torque scale 1.24", engine::kTorqueScale, 0x3FF3D70A3D70A3D7},
        {"K1 slope 0.173", engine::kK1Slope, 0x3FC624DD2F1A9FBE},
        {"K2 slope 0.067", engine::kK2Slope, 0x3FB126E978D4FDF4},
        {"final drive 5.848739496", kDefaultFinalDrive, 0x4017651BF76892F8},
        {"rear lateral grip 1983.6191", kDefaultRearLatGrip, 0x409EFE79F559B3D0},
        {"front longitudinal grip -1862.9691", kDefaultFrontLongGrip, 0xC09D1BE05BC01A37},
        {"rear longitudinal grip -1824.6849", kDefaultRearLongGrip, 0xC09C82BD566CF41F},
        {"front slip angle -4.22", kDefaultFrontSlipAngle, 0xC010E147AE147AE1},
    };
    for (const ConstantBits& c : cases) {
        EXPECT_EQ(bits(c.value), c.expected) << c.name;
    }
    // Whole numbers of this size are exact in a double, so converting the integer literal gives
    // the one possible pattern and no hexadecimal is needed.
    const ConstantBits exact[] = {
        {"reference rpm 16600", engine::kReferenceRpm, bits(16600)},
        {"torque rpm factor 5252", engine::kTorqueRpmFactor, bits(5252)},
        {"K1 divisor 3600", engine::kK1Divisor, bits(3600)},
        {"K2 divisor 3000", engine::kK2Divisor, bits(3000)},
        {"middle regime from 10000", engine::kMiddleRegimeFrom, bits(10000)},
        {"high regime from 13000", engine::kHighRegimeFrom, bits(13000)},
        {"low regime divisor 8096", engine::kLowRegimeDivisor, bits(8096)},
        {"weight split 100", kPercent, bits(100)},
        {"easy grip divisor 1990", kDefaultFrontLatGrip, bits(1990)},
        {"easy slip angle divisor -4", kDefaultRearSlipAngle, bits(-4)},
        {"default max rpm 16600", kDefaultMaxRpm, bits(16600)},
    };
    for (const ConstantBits& c : exact) {
        EXPECT_EQ(bits(c.value), c.expected) << c.name;
    }
}

TEST(Truncation, TowardZeroSaturatingAndNanToZero) {
    // Converting an out-of-range double or a NaN to int32 is undefined in C++, so the limits have
    // to be handled before the cast. The rows sit on both sides of each limit: 2147483647.9 still
    // truncates to the maximum by itself, while 2147483648.0 is the first value that must be
    // saturated. Likewise -2147483648.9 is in range after truncation and -2147483649.0 is not.
    constexpr auto kMax = std::numeric_limits<std::int32_t>::max();
    constexpr auto kMin = std::numeric_limits<std::int32_t>::min();
    const struct {
        double value;
        std::int32_t expected;
    } cases[] = {
        {313.854, 313},
        {-0.9, 0},
        {-99.99, -99},
        {2147483647.9, kMax},
        {2147483648.0, kMax},
        {1e300, kMax},
        {std::numeric_limits<double>::infinity(), kMax},
        {-2147483648.9, kMin},
        {-2147483649.0, kMin},
        {-std::numeric_limits<double>::infinity(), kMin},
        {std::numeric_limits<double>::quiet_NaN(), 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(truncToInt32(c.value), c.expected) << c.value;
    }
}

TEST(PowerRegimes, BoundariesBelongToTheUpperRegime) {
    EXPECT_EQ(powerRegime(9999.999999), PowerRegime::Low);
    EXPECT_EQ(powerRegime(10000), PowerRegime::Middle);
    // nextafter gives the largest double below 13000, so no value between the two regimes is left
    // untested.
    EXPECT_EQ(powerRegime(std::nextafter(13000.0, 0.0)), PowerRegime::Middle);
    EXPECT_EQ(powerRegime(13000), PowerRegime::High);
    EXPECT_EQ(powerRegime(0), PowerRegime::Low);
}

// Race and qualifying get the same human power, so a test can expect the same result from both
// halves of the record. The inputs are stored first, as the recalculation reads them from the
// record.
DrivetrainRecord engineAt(std::int32_t humanPower, double maxRpm) {
    DrivetrainRecord d;
    d.m_humanRacePower = humanPower;
    d.m_humanQualyPower = humanPower;
    d.m_maxRpm = maxRpm;
    recalcFromHumanPowerInRecord(d);
    return d;
}

TEST(RecalcFromHumanPower, ReferenceRpmGivesTheHumanPowerExactly) {
    const DrivetrainRecord d = engineAt(800, 16600);
    EXPECT_EQ(d.m_actualRacePower, 800);
    EXPECT_EQ(d.m_actualQualyPower, 800);
    // The torque agrees with 800 * 1.24 * 5252 / 16600 = 313.85, truncated and not rounded. For
    // 1000 the same product is 392.3, hence 392.
    EXPECT_EQ(d.m_maxRaceTorque, 313);
    EXPECT_EQ(d.m_maxQualyTorque, 313);
    EXPECT_EQ(engineAt(1000, 16600).m_maxRaceTorque, 392);
}

// Human Race Power 800 in each regime, the expected bits computed apart
// from this code, one rounded double operation at a time in the order of
// the formulas; each rpm tells at least one other order of the operations
// apart.
TEST(RecalcFromHumanPower, EachRegimeGivesTheBitsOfItsFormula) {
    // The figures can be followed by hand. Low: 800 * 9000 / 16600 * 9000 / 8096 = 482.17. High:
    // 800 * 18000 / 16600 = 867.47, times 1 - 0.173 * 1400 / 3600 = 0.93272, gives 809.11. Middle:
    // at 12000 the slope factor 1 + 0.173 * 4600 / 3600 = 1.22106 is divided by 1 + 0.067 * 1000 /
    // 3000 = 1.02233, and 578.31 times that quotient is 690.73.
    const struct {
        double maxRpm;
        std::uint64_t actualPower;
    } cases[] = {
        {9000, 0x407E22A7302AB7ABu},  // low, 482.165817419877
        {12000, 0x408595CFA465A7CAu}, // middle, 690.726387781318
        {11000, 0x40842020450DAFDDu}, // middle
        {18000, 0x408948DE12818ACCu}, // high, 809.10843373494
        {19000, 0x40895073260A47F8u}, // high
    };
    for (const auto& c : cases) {
        const DrivetrainRecord d = engineAt(800, c.maxRpm);
        EXPECT_EQ(bits(d.m_actualRacePower), c.actualPower) << c.maxRpm;
        EXPECT_EQ(bits(d.m_actualQualyPower), c.actualPower) << c.maxRpm;
    }
}

TEST(RecalcFromHumanPower, RegimeSeams) {
    // The two rpm values are adjacent doubles, so a difference beyond rounding could only come
    // from the formulas not meeting at the boundary.
    const double atHigh = engineAt(800, 13000).m_actualRacePower;
    const double justBelow = engineAt(800, std::nextafter(13000.0, 0.0)).m_actualRacePower;
    EXPECT_NEAR(atHigh, justBelow, 1e-9) << "K2 is exactly 1 at 13000";

    // Here the formulas do not meet: about 595.27 just below 10000 against 594.92 at it, a ratio
    // of 1.00058. The step belongs to the expected behaviour and must not be smoothed away.
    const double atMiddle = engineAt(800, 10000).m_actualRacePower;
    const double belowMiddle = engineAt(800, std::nextafter(10000.0, 0.0)).m_actualRacePower;
    EXPECT_LT(atMiddle, belowMiddle) << "the power drops slightly at 10000";
    EXPECT_NEAR(belowMiddle / atMiddle, 1.0006, 0.0002);

    EXPECT_GT(engineAt(800, 20000).m_actualRacePower, 800);
}

TEST(RecalcFromHumanPower, LargestAdmittedValuesStayWithinTheirRanges) {
    // 65535 at 20000 rpm comes to about 66057 of actual power, well under the bound of 99999. The
    // torque, about 25710, must stay positive, which a wrap in a narrow integer could break.
    const DrivetrainRecord d = engineAt(65535, 20000);
    EXPECT_LE(d.m_actualRacePower, 99999);
    EXPECT_GE(d.m_actualRacePower, 0);
    EXPECT_GT(d.m_maxRaceTorque, 0);
}

TEST(RecalcFromActualPower, InverseTruncatesSoTheShownPowerCanLoseOne) {
    DrivetrainRecord d = engineAt(800, 13000);
    // The page shows the actual power with 15 significant digits; leaving
    // the edit reads that rounded text back.
    d.m_actualRacePower = *parseDouble(formatDouble(d.m_actualRacePower));
    const double entered = d.m_actualRacePower;
    recalcFromActualPowerInRecord(d);
    EXPECT_EQ(d.m_humanRacePower, 799);
    EXPECT_EQ(d.m_maxRaceTorque, torqueOfHumanPower(799));
    EXPECT_EQ(d.m_actualRacePower, entered) << "actual powers keep the entered value";
}

TEST(RecalcFromActualPower, InvertsEachRegime) {
    for (const double rpm : {5000.0, 11000.0, 16600.0, 19000.0}) {
        DrivetrainRecord d;
        d.m_maxRpm = rpm;
        // The factor lifts the inverse to about 700.00007, so truncation lands on 700 in each
        // regime. Without it a rounding error downwards could give 699, the effect the previous
        // test pins.
        d.m_actualRacePower = actualFromHumanPower(700, rpm) * 1.0000001;
        recalcFromActualPowerInRecord(d);
        EXPECT_EQ(d.m_humanRacePower, 700) << rpm;
    }
}

TEST(MaxRpmZero, ForwardGivesZeroAndInverseGivesZero) {
    const DrivetrainRecord forward = engineAt(800, 0);
    // Torque does not depend on the max rpm, so it keeps its 313 while the actual power falls to
    // 0.
    EXPECT_EQ(forward.m_actualRacePower, 0);
    EXPECT_EQ(forward.m_maxRaceTorque, 313);

    // The max rpm is left as the record's own initial value, which this test relies on being 0.
    // The human power starts at 5 to show that the 0 is really written. A plain 800 / 0 would be
    // infinite and saturate to the largest int32, so zero rpm needs a result of its own.
    DrivetrainRecord inverse;
    inverse.m_actualRacePower = 800;
    inverse.m_actualQualyPower = 0;
    inverse.m_humanRacePower = 5;
    recalcFromActualPowerInRecord(inverse);
    EXPECT_EQ(inverse.m_humanRacePower, 0);
    EXPECT_EQ(inverse.m_humanQualyPower, 0);
    EXPECT_EQ(inverse.m_maxRaceTorque, 0);
    EXPECT_EQ(inverse.m_maxQualyTorque, 0);
}

TEST(RecalcFromActualPower, LargeActualPowerAtTinyRpmSaturates) {
    DrivetrainRecord d;
    // At 1 rpm the low regime inverts to 99999 * 16600 * 8096, about 1.3e13, far beyond int32. The
    // result must stop at the maximum instead of wrapping.
    d.m_maxRpm = 1;
    d.m_actualRacePower = 99999;
    recalcFromActualPowerInRecord(d);
    EXPECT_EQ(d.m_humanRacePower, std::numeric_limits<std::int32_t>::max());
}

TEST(OptimizeFinalDrive, ProportionalToMaxRpm) {
    DrivetrainRecord d;
    // At the reference rpm the product and the quotient cancel, so the default ratio comes back to
    // the last bit.
    d.m_maxRpm = 16600;
    optimizeFinalDriveInRecord(d);
    EXPECT_EQ(bits(d.m_finalDrive), 0x4017651BF76892F8u);
    // (5.848739496 * 20000) / 16600; the quotient taken first would end in 6.
    d.m_maxRpm = 20000;
    optimizeFinalDriveInRecord(d);
    EXPECT_EQ(bits(d.m_finalDrive), 0x401C2FCB554363F7u);
    d.m_maxRpm = 0;
    optimizeFinalDriveInRecord(d);
    EXPECT_EQ(d.m_finalDrive, 0);
}

TEST(Weights, EditsKeepTheirFractionAndOnlyTheSliderIsTruncated) {
    ChassisRecord c;
    // Each edit sets the other axle to 100 minus the entered one, so the pair keeps its sum. Front
    // 46.5 gives rear 53.5, and the slider shows 53 without that 53 flowing back into the record.
    c.m_frontWeight = 46.5;
    applyFrontWeightInRecord(c);
    EXPECT_EQ(c.m_rearWeight, 53.5);
    EXPECT_EQ(sliderPositionForRearWeight(c.m_rearWeight), 53);

    c.m_rearWeight = 0.9;
    applyRearWeightInRecord(c);
    EXPECT_EQ(c.m_frontWeight, 99.1);
    EXPECT_EQ(sliderPositionForRearWeight(c.m_rearWeight), 0);

    // Moving the slider goes the other way: its whole number becomes the rear weight and replaces
    // any fraction held before.
    applySliderWeightInRecord(c, 54);
    EXPECT_EQ(c.m_rearWeight, 54);
    EXPECT_EQ(c.m_frontWeight, 46);
}

TEST(Weights, SliderPositionStaysWithinTheSliderRange) {
    // A weight outside 0 to 100 can still be in the record, so the position is clamped to the
    // nearer end, and a NaN, which has no nearer end, goes to 0.
    EXPECT_EQ(sliderPositionForRearWeight(-50), 0);
    EXPECT_EQ(sliderPositionForRearWeight(150), 100);
    EXPECT_EQ(sliderPositionForRearWeight(std::numeric_limits<double>::quiet_NaN()), 0);
}

// (E * c) / 1990 for each default grip c; E = 1990 gives the defaults back,
// and at 1234.5 and 2500 the quotient c / 1990 taken first would differ in
// the last bit.
TEST(EasyEdit, GripScalesTheDefaultGripsProductFirst) {
    const struct {
        double easy;
        std::uint64_t rearLat, frontLong, rearLong;
    } cases[] = {
        {1990, 0x409EFE79F559B3D0u, 0xC09D1BE05BC01A37u, 0xC09C82BD566CF41Fu},
        {1234.5, 0x40933A2A988670E5u, 0xC0920EC8DD94B1D6u, 0xC091AFC933E0A9B5u},
        {2500, 0x40A377F7B3D7DD02u, 0xC0A248D3AEB28E89u, 0xC0A1E8A2AB5A4EBBu},
    };
    for (const auto& c : cases) {
        TireRecord t;
        t.m_easyGrip = c.easy;
        applyEasyGripInRecord(t);
        // The front lateral default is itself the divisor 1990, so this grip is the entered value
        // unscaled, and the others keep their ratio to it.
        EXPECT_EQ(bits(t.m_frontLatGrip), bits(c.easy)) << c.easy;
        EXPECT_EQ(bits(t.m_rearLatGrip), c.rearLat) << c.easy;
        EXPECT_EQ(bits(t.m_frontLongGrip), c.frontLong) << c.easy;
        EXPECT_EQ(bits(t.m_rearLongGrip), c.rearLong) << c.easy;
    }
}

TEST(EasyEdit, SlipAngleScalesTheFrontAndCopiesTheRear) {
    const struct {
        double easy, front, rear;
    } cases[] = {{-4, -4.22, -4}, {-5, -5.275, -5}, {-90, -94.95, -90}};
    for (const auto& c : cases) {
        TireRecord t;
        t.m_easySlipAngle = c.easy;
        applyEasySlipAngleInRecord(t);
        EXPECT_DOUBLE_EQ(t.m_frontSlipAngle, c.front) << c.easy;
        EXPECT_EQ(t.m_rearSlipAngle, c.rear);
    }
    // The loop allows a few units in the last place; at the default entry the front angle must
    // match the default constant bit for bit.
    TireRecord t;
    t.m_easySlipAngle = -4;
    applyEasySlipAngleInRecord(t);
    EXPECT_EQ(bits(t.m_frontSlipAngle), 0xC010E147AE147AE1u);
}

TEST(EasyEdit, SyncCopiesExactly) {
    TireRecord t;
    // Both inputs are the next double beyond 1990 and -4, so a detour through text or a scaling
    // step would show. The sync reads the two members that the apply functions fill unscaled,
    // which lets an entered value survive the round trip.
    t.m_frontLatGrip = 1990.0000000000002;
    t.m_rearSlipAngle = -4.000000000000001;
    syncEasyGripInRecord(t);
    syncEasySlipAngleInRecord(t);
    EXPECT_EQ(bits(t.m_easyGrip), bits(t.m_frontLatGrip));
    EXPECT_EQ(bits(t.m_easySlipAngle), bits(t.m_rearSlipAngle));
}

// The front weight is the one that counts: 46 gives rear 54 and the incoming 60 is dropped. The
// return value is the slider position for the rebuilt rear weight.
TEST(RefreshDerived, RebuildsRearFromFrontAndLosesTheIncomingRear) {
    ParameterSet set;
    set.chassis.m_frontWeight = 46;
    set.chassis.m_rearWeight = 60;
    EXPECT_EQ(refreshDerivedInRecords(set.records()), 54);
    EXPECT_EQ(set.chassis.m_rearWeight, 54);
    EXPECT_EQ(set.chassis.m_frontWeight, 46);
}

TEST(RefreshDerived, DefaultsGiveTheListedDerivedValues) {
    ParameterSet set;
    storeFactoryDefaults(set.records());
    EXPECT_EQ(refreshDerivedInRecords(set.records()), 54);
    // The copy is taken before the second run, so the comparison at the end shows that storing the
    // defaults and refreshing again changes nothing.
    const ParameterSet once = set;
    storeFactoryDefaults(set.records());
    refreshDerivedInRecords(set.records());

    EXPECT_EQ(set.drivetrain.m_actualRacePower, 800);
    EXPECT_EQ(set.drivetrain.m_actualQualyPower, 800);
    EXPECT_EQ(set.drivetrain.m_maxRaceTorque, 313);
    EXPECT_EQ(set.drivetrain.m_maxQualyTorque, 313);
    EXPECT_EQ(set.tires.m_easyGrip, 1990);
    EXPECT_EQ(set.tires.m_easySlipAngle, -4);
    EXPECT_EQ(set.chassis.m_frontWeight, 46);
    EXPECT_EQ(set.chassis.m_rearWeight, 54);
    // 2.155 and 0.05 have no exact double, so these two are compared by their bits.
    EXPECT_EQ(bits(set.chassis.m_downforceDragRatio), 0x40013D70A3D70A3Du);
    EXPECT_EQ(bits(set.drivetrain.m_flywheelInertia), 0x3FA999999999999Au);
    EXPECT_EQ(set.chassis.m_mechanicalGrip, -524288);
    EXPECT_EQ(test::firstDifference(once.records(), set.records()), "")
        << "Defaults twice equals once";
}

} // namespace
} // namespace vantrel
