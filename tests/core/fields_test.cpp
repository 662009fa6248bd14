#include "model/fields.h"
#include "physfile/physfile.h"

#include <gtest/gtest.h>

#include <set>

namespace vantrel {
namespace {

TEST(FieldTable, EveryFieldOwnsItsMember) {
    ParameterSet set;
    for (std::size_t i = 0; i < kFields.size(); ++i) {
        const FieldInfo& field = kFields[i];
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
    std::multiset<FieldId> inFile(kPhysicsFileFields.begin(), kPhysicsFileFields.end());
    for (const FieldInfo& field : kFields) {
        EXPECT_EQ(inFile.count(field.id), field.stored ? 1u : 0u) << field.member;
    }
}

} // namespace
} // namespace vantrel
