// Packs of values on their own, without the command line: how their values
// are taken into a set, their reading of the string forms, and the key
// suggested for a mistyped one.
#include "packfile/jsonpack.h"
#include "packfile/nearestname.h"
#include "packfile/storedvalues.h"
#include "support/case_name.h"
#include "support/synthetic_exe.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vantrel {
namespace {

using test::PrintTo;

// Comparing bits is stricter than comparing doubles: it sees a difference in the last place that a
// printed value may hide.
std::uint64_t bitsOf(double value) {
    return std::bit_cast<std::uint64_t>(value);
}

struct TypedWeightCase {
    const char* name;
    QByteArray pack;
    std::uint64_t front; // the bits written out, computed apart
    std::uint64_t rear;
};

class TypedWeights : public ::testing::TestWithParam<TypedWeightCase> {};

// As the pages take a typed weight: no second step that would turn 35.4 into
// 100 - (100 - 35.4) = 35.400000000000006 (bits 4041B33333333334).
TEST_P(TypedWeights, FollowThePagesRule) {
    const TypedWeightCase& c = GetParam();
    StoredValues pack;
    // An empty result means that the text was parsed without an error.
    ASSERT_TRUE(parseValuesJson(c.pack, pack).isEmpty());
    ParameterSet set = test::factorySet();
    // A pair that adds up to 100 and that no case's pack contains, so a weight left alone can be
    // told from one that was set.
    set.chassis.m_frontWeight = 44;
    set.chassis.m_rearWeight = 56;
    storeAsTyped(pack, set.records());
    EXPECT_EQ(bitsOf(set.chassis.m_frontWeight), c.front);
    EXPECT_EQ(bitsOf(set.chassis.m_rearWeight), c.rear);
}

// A lone weight keeps its bits and the other becomes the rest to 100: front 35.4 gives rear 64.6,
// rear 0.1 gives front 99.9. When both are given the front wins, and the typed 60.0 is replaced by
// 64.6.
INSTANTIATE_TEST_SUITE_P(
    Packfile, TypedWeights,
    ::testing::Values(TypedWeightCase{"FrontKeepsItsBits", R"({"frontWeight": 35.4})",
                                      0x4041B33333333333u, 0x4050266666666666u},
                      TypedWeightCase{"RearAloneSetsTheFront", R"({"rearWeight": 0.1})",
                                      0x4058F9999999999Au, 0x3FB999999999999Au},
                      TypedWeightCase{"BothRebuildTheRear",
                                      R"({"frontWeight": 35.4, "rearWeight": 60.0})",
                                      0x4041B33333333333u, 0x4050266666666666u},
                      TypedWeightCase{"NoneKeepsBoth", R"({"mass": 600.0})", 0x4046000000000000u,
                                      0x404C000000000000u}),
    test::CaseName());

// The pack names none of the three members checked, so their values come from storeAsTyped: the
// race power sets the torque, the front lateral grip the easy grip, the rear slip angle the easy
// slip angle.
TEST(Packfile, TypedValuesBringTheDerivedOnesInLine) {
    StoredValues pack;
    ASSERT_TRUE(
        parseValuesJson(
            R"({"humanRacePower": 1000, "frontLatGrip": 2100.5, "rearSlipAngle": -5.0})", pack)
            .isEmpty());
    ParameterSet set = test::factorySet();
    storeAsTyped(pack, set.records());
    EXPECT_EQ(set.drivetrain.m_maxRaceTorque, 392);
    EXPECT_EQ(set.tires.m_easyGrip, 2100.5);
    EXPECT_EQ(set.tires.m_easySlipAngle, -5.0);
}

// JSON has no number for infinity, hence the strings. Only the sign bit differs between the two
// patterns.
TEST(Packfile, ReadsTheStringFormsWithTheirSigns) {
    StoredValues pack;
    ASSERT_TRUE(parseValuesJson(R"({"mass": "-inf", "cogHeight": "inf"})", pack).isEmpty());
    EXPECT_EQ(bitsOf(pack.values.chassis.m_mass), 0xFFF0000000000000u);
    EXPECT_EQ(bitsOf(pack.values.chassis.m_cogHeight), 0x7FF0000000000000u);
}

struct NearestCase {
    const char* name;
    const char* typed;
    // Holds no value where nothing is close enough and no key should be suggested.
    std::optional<std::string> meant;
};

class NearestKey : public ::testing::TestWithParam<NearestCase> {};

TEST_P(NearestKey, IsAFewLettersOffAtMost) {
    EXPECT_EQ(nearestKey(GetParam().typed), GetParam().meant);
}

// MAXRPM differs from maxRpm in five letters, so case must weigh less than a wrong letter. In the
// last case, a two-letter word must not match a short key merely because few changes separate
// them.
INSTANTIATE_TEST_SUITE_P(
    Packfile, NearestKey,
    ::testing::Values(NearestCase{"OneLetterMore", "maxRpmm", "maxRpm"},
                      NearestCase{"AnotherCase", "MAXRPM", "maxRpm"},
                      NearestCase{"SwappedNeighbours", "frontWieght", "frontWeight"},
                      NearestCase{"OneLetterLess", "mas", "mass"},
                      NearestCase{"FarFromEveryKey", "wingAngle", std::nullopt},
                      NearestCase{"ShortAndWrong", "xy", std::nullopt}),
    test::CaseName());

} // namespace
} // namespace vantrel
