/*
 * Checks the table that describes the parameters, and the comparison of two values. The table
 * cases go through kFields, writing and reading members by way of their entries and matching the
 * entries against the pages and the list of fields in the physics file. The sameBits cases cover
 * what ordinary == gets wrong for this purpose, such as NaN and the sign of zero.
 */
#include "model/fields.h"
#include "physfile/physfile.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <set>

namespace vantrel {
namespace {

TEST(FieldTable, EveryFieldOwnsItsMember) {
    ParameterSet set;
    // All fields are written before any is read back. If two entries pointed to the same member,
    // the later marker would replace the earlier one and the second loop would fail.
    for (std::size_t i = 0; i < kFields.size(); ++i) {
        const FieldInfo& field = kFields[i];
        // Markers start at 1, so an unwritten zero can't pass for one. The added 0.5 is exact in a
        // double and would be lost if the value went through an integer.
        const int marker = static_cast<int>(i) + 1;
        writeValue(set.records(), field,
                   field.type == ValueType::Int32 ? Value{std::int32_t{marker}}
                                                  : Value{marker + 0.5});
    }
    for (std::size_t i = 0; i < kFields.size(); ++i) {
        const FieldInfo& field = kFields[i];
        const int marker = static_cast<int>(i) + 1;
        const Value expected =
            field.type == ValueType::Int32 ? Value{std::int32_t{marker}} : Value{marker + 0.5};
        EXPECT_TRUE(readValue(set.records(), field) == expected) << field.member;
    }
}

TEST(FieldTable, ControlIdsAreUniqueWithinAPageAndKeysFollowMembers) {
    for (const PageInfo& page : kPages) {
        std::set<int> ids;
        for (const FieldInfo& field : pageFields(page.page)) {
            // insert() reports false for an id already in the set. The set is new for each page,
            // so two pages may use the same id.
            EXPECT_TRUE(ids.insert(field.controlId).second) << field.member;
            EXPECT_EQ(field.page, page.page);
        }
    }
    EXPECT_EQ(pageFields(Page::Chassis).size(), 14u);
    EXPECT_EQ(pageFields(Page::Drivetrain).size(), 10u);
    EXPECT_EQ(pageFields(Page::Tires).size(), 8u);
    EXPECT_EQ(fieldKey(fieldInfo(FieldId::downforceCoef)), "downforceCoef");
}

TEST(FieldTable, PhysicsFileStoresExactlyTheStoredFields) {
    // A multiset catches a field listed twice as well as one left out.
    std::multiset<FieldId> inFile(kPhysicsFileFields.begin(), kPhysicsFileFields.end());
    for (const FieldInfo& field : kFields) {
        EXPECT_EQ(inFile.count(field.id), field.stored ? 1u : 0u) << field.member;
    }
}

// Builds NaNs with a chosen payload and sign, which can't be written as ordinary literals.
double fromBits(std::uint64_t bits) {
    return std::bit_cast<double>(bits);
}

struct SameBitsCase {
    const char* what;
    Value a;
    Value b;
    bool same;
};

// Under ==, -0 equals 0 and a NaN differs even from itself; sameBits must answer the other way in
// both cases when the patterns say so. The type counts as well, so int32 1 and double 1 are not
// the same.
TEST(SameBits, SameTypeAndEveryBit) {
    constexpr auto kIntMin = std::numeric_limits<std::int32_t>::min();
    const SameBitsCase cases[] = {
        {"equal int32", std::int32_t{800}, std::int32_t{800}, true},
        {"int32 minimum", kIntMin, kIntMin, true},
        {"different int32", std::int32_t{800}, std::int32_t{801}, false},
        {"int32 0 against double 0", std::int32_t{0}, 0.0, false},
        {"int32 1 against double 1", std::int32_t{1}, 1.0, false},
        {"equal double", 5.848739496, 5.848739496, true},
        {"neighbouring doubles", 1.0, fromBits(0x3FF0000000000001), false},
        {"-0 against 0", -0.0, 0.0, false},
        {"-0 against -0", -0.0, -0.0, true},
        {"infinities", std::numeric_limits<double>::infinity(),
         std::numeric_limits<double>::infinity(), true},
        {"opposite infinities", std::numeric_limits<double>::infinity(),
         -std::numeric_limits<double>::infinity(), false},
        {"NaN with the same payload", fromBits(0x7FF8000000000001), fromBits(0x7FF8000000000001),
         true},
        {"NaNs with different payloads", fromBits(0x7FF8000000000001), fromBits(0x7FF8000000000002),
         false},
        {"quiet against signalling NaN", fromBits(0x7FF8000000000000), fromBits(0x7FF0000000000001),
         false},
        {"NaNs differing in sign only", fromBits(0x7FF8000000000000), fromBits(0xFFF8000000000000),
         false},
    };
    for (const SameBitsCase& c : cases) {
        EXPECT_EQ(sameBits(c.a, c.b), c.same) << c.what;
        // Swapping the arguments must not change the answer.
        EXPECT_EQ(sameBits(c.b, c.a), c.same) << c.what << " (swapped)";
    }
}

} // namespace
} // namespace vantrel
