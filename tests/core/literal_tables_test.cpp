// The system's tables checked row by row against their values written out
// here, and the operations that use them checked at those literal places.
// Nothing expected below is read from the table under test: a typo in the
// field table, the factory defaults, the physics file layout or the
// executable map fails a test here. The literal rows of the executable map
// and of the physics file are in the test support (literal_exe_map.h,
// literal_physics_layout.h), where every suite reads them.
#include "gamefile/exemap.h"
#include "gamefile/gameexe.h"
#include "model/defaults.h"
#include "model/fields.h"
#include "physfile/physfile.h"
#include "support/literal_exe_map.h"
#include "support/literal_physics_layout.h"
#include "support/synthetic_exe.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {
namespace {

using test::doubleAt;
using test::int32At;
using test::SyntheticExe;

// Builds a double from its exact IEEE 754 bits, for expected values that a short decimal would
// leave to the compiler's rounding. For example, 0x3FA999999999999A is the double nearest 0.05.
double fromBits(std::uint64_t bits) {
    return std::bit_cast<double>(bits);
}

// A value with its type and every bit, so that a comparison of two of them
// sees -0 against 0 and NaN payloads, and a failure shows both.
std::string exactly(const Value& value) {
    // The longest text is "double 0x" with 16 hex digits, 25 characters and the terminator, so 40
    // bytes never truncate a value. A truncated text could make two different values look equal.
    char text[40];
    if (const auto* i = std::get_if<std::int32_t>(&value)) {
        std::snprintf(text, sizeof text, "int32 %d", static_cast<int>(*i));
    } else {
        // The bits are printed, not the number: 0.0 and -0.0 compare equal as doubles but differ
        // here in the top digit, and a NaN, which is unequal even to itself, matches another one
        // with the same payload.
        std::snprintf(
            text, sizeof text, "double 0x%016llX",
            static_cast<unsigned long long>(std::bit_cast<std::uint64_t>(std::get<double>(value))));
    }
    return text;
}

// Where a field lives in a parameter set, written without the field table.
using MemberRef = ValueRef (*)(ParameterSet&);
// The member pointer is a template argument, not a function argument, so each instantiation is an
// ordinary function that fits MemberRef and can stand in a table row. The pointer's own type
// selects the alternative of ValueRef. The result points into the set and is good only as long as
// the set lives.
template <auto Member> ValueRef chassis(ParameterSet& set) {
    return &(set.chassis.*Member);
}
template <auto Member> ValueRef drivetrain(ParameterSet& set) {
    return &(set.drivetrain.*Member);
}
template <auto Member> ValueRef tires(ParameterSet& set) {
    return &(set.tires.*Member);
}

// Copies the value out, so the result stays as it was when the set is written afterwards. The set
// is taken by non-const reference because a MemberRef yields a writable pointer, even when the
// caller only reads.
Value valueAt(ParameterSet& set, MemberRef ref) {
    return std::visit([](auto* member) -> Value { return *member; }, ref(set));
}

// The value must hold the member's own type. decltype(*member) is a reference, which decay_t
// strips before std::get looks for that type; an int32 given for a double member throws
// std::bad_variant_access and is never converted quietly.
void setAt(ParameterSet& set, MemberRef ref, const Value& value) {
    std::visit(
        [&value](auto* member) { *member = std::get<std::decay_t<decltype(*member)>>(value); },
        ref(set));
}

// Both ends belong to the range. The bounds of int32 fields are kept as doubles too, which loses
// nothing because a double holds every int32 exactly.
struct Bounds {
    double lower;
    double upper;
};
// The absence of a range is not the absence of a check: a double field without bounds must still
// refuse infinity and NaN, as the range test below expects.
constexpr std::optional<Bounds> kNone = std::nullopt;

// One expected row of the field table. The id is the key, since control numbers repeat between
// pages: 1005 is the rear weight on the chassis page and the human race power on the drivetrain
// page. The ref reaches the member without the field table, which lets the tests catch a table
// entry that points at the wrong one.
struct FieldRow {
    FieldId id;
    std::string_view member;
    int control;
    ValueType type;
    std::optional<Bounds> range;
    Entry entry;
    bool stored;
    std::string_view group;
    std::string_view label;
    std::string_view unit;
    std::string_view scope;
    MemberRef ref;
};

// The position of a row is itself an expected value: rows are compared with the fields of the page
// index by index, so reordering them changes what is tested.
struct PageRows {
    Page page;
    std::string_view title;
    std::vector<FieldRow> rows; // in exchange order
};

using F = FieldId;
using V = ValueType;
using E = Entry;
using C = ChassisRecord;
using D = DrivetrainRecord;
using T = TireRecord;
// The front and rear weight rows share this group text, and their own labels are just "Front" and
// "Rear".
constexpr std::string_view kWeightRow = "Weight Distribution (human only)";

// The table is built on the first call and never changed, so pointers and references to its rows
// stay valid for the rest of the run. The helpers below hand out such pointers and depend on that.
const std::vector<PageRows>& literalPages() {
    // clang-format off
    static const std::vector<PageRows> pages{
        {Page::Chassis, "Chassis/General", {
            {F::downforceCoef, "m_downforceCoef", 1001, V::Int32, Bounds{0, 999999}, E::Digits, true, "", "Downforce Coefficient", "unknown", "all cars", chassis<&C::m_downforceCoef>},
            {F::downforceDragRatio, "m_downforceDragRatio", 1021, V::Double, kNone, E::Free, true, "", "Downforce/Drag Ratio", "kg/kg", "all cars", chassis<&C::m_downforceDragRatio>},
            {F::mass, "m_mass", 1002, V::Double, kNone, E::Free, true, "", "Mass", "kg", "all cars", chassis<&C::m_mass>},
            {F::mechanicalGrip, "m_mechanicalGrip", 1008, V::Int32, Bounds{-99999999, 0}, E::Free, true, "", "Human Mechanical Grip (weight)", "unknown", "human only", chassis<&C::m_mechanicalGrip>},
            {F::inertiaX, "m_inertiaX", 1009, V::Double, kNone, E::Free, true, "", "X-axis Rotational Inertia", "kg m^2", "human only", chassis<&C::m_inertiaX>},
            {F::inertiaY, "m_inertiaY", 1010, V::Double, kNone, E::Free, true, "", "Y-axis Rotational Inertia", "kg m^2", "human only", chassis<&C::m_inertiaY>},
            {F::inertiaZ, "m_inertiaZ", 1011, V::Double, kNone, E::Free, true, "", "Z-axis Rotational Inertia", "kg m^2", "human only", chassis<&C::m_inertiaZ>},
            {F::frontTrack, "m_frontTrack", 1014, V::Double, kNone, E::Free, true, "", "Front Track", "mm", "human only", chassis<&C::m_frontTrack>},
            {F::rearTrack, "m_rearTrack", 1015, V::Double, kNone, E::Free, true, "", "Rear Track", "mm", "human only", chassis<&C::m_rearTrack>},
            {F::brakingForce, "m_brakingForce", 1016, V::Double, kNone, E::Free, true, "", "Braking Force", "lb ft(?)", "all cars", chassis<&C::m_brakingForce>},
            {F::frontWeight, "m_frontWeight", 1006, V::Double, Bounds{0, 100}, E::Free, true, kWeightRow, "Front", "", "", chassis<&C::m_frontWeight>},
            {F::rearWeight, "m_rearWeight", 1005, V::Double, Bounds{0, 100}, E::Free, true, kWeightRow, "Rear", "", "", chassis<&C::m_rearWeight>},
            {F::wheelbase, "m_wheelbase", 1038, V::Double, kNone, E::Free, true, "", "Wheelbase", "mm", "human only", chassis<&C::m_wheelbase>},
            {F::cogHeight, "m_cogHeight", 1039, V::Double, kNone, E::Free, true, "", "CoG Height", "mm", "human only", chassis<&C::m_cogHeight>},
        }},
        {Page::Drivetrain, "Engine/Drivetrain", {
            {F::humanRacePower, "m_humanRacePower", 1005, V::Int32, Bounds{0, 65535}, E::Digits, true, "", "Human Race Power", "BHP @ 16600 RPM", "human only", drivetrain<&D::m_humanRacePower>},
            {F::humanQualyPower, "m_humanQualyPower", 1006, V::Int32, Bounds{0, 65535}, E::Digits, true, "", "Human Qualy Power", "BHP @ 16600 RPM", "human only", drivetrain<&D::m_humanQualyPower>},
            {F::upshiftPenalty, "m_upshiftPenalty", 1013, V::Int32, Bounds{0, 65535}, E::Digits, true, "", "Upshift \"Penalty\"", "unknown", "human only", drivetrain<&D::m_upshiftPenalty>},
            {F::flywheelInertia, "m_flywheelInertia", 1017, V::Double, Bounds{0, 99999}, E::Free, true, "", "Flywheel Inertia", "kg m^2", "all cars", drivetrain<&D::m_flywheelInertia>},
            {F::actualQualyPower, "m_actualQualyPower", 1026, V::Double, Bounds{0, 99999}, E::Free, false, "", "Actual Qualy Power", "BHP @ Max. RPM", "human only*", drivetrain<&D::m_actualQualyPower>},
            {F::finalDrive, "m_finalDrive", 1018, V::Double, Bounds{0, 99999}, E::Free, true, "", "Final Drive Ratio", "", "all cars", drivetrain<&D::m_finalDrive>},
            {F::maxRpm, "m_maxRpm", 1024, V::Double, Bounds{0, 20000}, E::Free, true, "", "Max RPM", "RPM", "all cars", drivetrain<&D::m_maxRpm>},
            {F::actualRacePower, "m_actualRacePower", 1025, V::Double, Bounds{0, 99999}, E::Free, false, "", "Actual Race Power", "BHP @ Max. RPM", "human only*", drivetrain<&D::m_actualRacePower>},
            {F::maxQualyTorque, "m_maxQualyTorque", 1028, V::Int32, kNone, E::ReadOnly, false, "", "Maximum Qualy Torque", "lb ft @ 10000 RPM", "all cars", drivetrain<&D::m_maxQualyTorque>},
            {F::maxRaceTorque, "m_maxRaceTorque", 1027, V::Int32, kNone, E::ReadOnly, false, "", "Maximum Race Torque", "lb ft @ 10000 RPM", "all cars", drivetrain<&D::m_maxRaceTorque>},
        }},
        {Page::Tires, "Tires", {
            {F::frontLatGrip, "m_frontLatGrip", 1018, V::Double, Bounds{0, 99999}, E::Free, true, "Front Tires", "Lateral Grip", "unk", "all cars", tires<&T::m_frontLatGrip>},
            {F::frontLongGrip, "m_frontLongGrip", 1019, V::Double, Bounds{-99999, 0}, E::Free, true, "Front Tires", "Longitudinal Grip", "unk", "all cars", tires<&T::m_frontLongGrip>},
            {F::frontSlipAngle, "m_frontSlipAngle", 1020, V::Double, Bounds{-90, 0}, E::Free, true, "Front Tires", "Slip Angle?", "unk", "all cars", tires<&T::m_frontSlipAngle>},
            {F::rearLatGrip, "m_rearLatGrip", 1021, V::Double, Bounds{0, 99999}, E::Free, true, "Rear Tires", "Lateral Grip", "unk", "all cars", tires<&T::m_rearLatGrip>},
            {F::rearLongGrip, "m_rearLongGrip", 1022, V::Double, Bounds{-99999, 0}, E::Free, true, "Rear Tires", "Longitudinal Grip", "unk", "all cars", tires<&T::m_rearLongGrip>},
            {F::rearSlipAngle, "m_rearSlipAngle", 1023, V::Double, Bounds{-90, 0}, E::Free, true, "Rear Tires", "Slip Angle?", "unk", "all cars", tires<&T::m_rearSlipAngle>},
            {F::easySlipAngle, "m_easySlipAngle", 1026, V::Double, Bounds{-90, 0}, E::Free, false, "All-wheel Easy-Edit", "Slip Angle?", "unk", "all cars", tires<&T::m_easySlipAngle>},
            {F::easyGrip, "m_easyGrip", 1025, V::Double, Bounds{0, 99999}, E::Free, false, "All-wheel Easy-Edit", "Grip", "unk", "all cars", tires<&T::m_easyGrip>},
        }},
    };
    // clang-format on
    return pages;
}

// Flattens the pages into one list, in page order and then exchange order. It holds pointers to
// the rows of the static table, not copies, so two calls give the same addresses and a row can be
// recognised by comparing pointers.
std::vector<const FieldRow*> literalFields() {
    std::vector<const FieldRow*> all;
    for (const PageRows& page : literalPages()) {
        for (const FieldRow& row : page.rows) {
            all.push_back(&row);
        }
    }
    return all;
}

// A linear search over all rows. The temporary list dies at the end of the loop, but the returned
// reference leads into the static table and outlives it.
const FieldRow& literalField(FieldId id) {
    for (const FieldRow* row : literalFields()) {
        if (row->id == id) {
            return *row;
        }
    }
    // An id without a row marks the test as failed but does not stop it. The first row is returned
    // so that the caller still holds a valid reference; whatever is compared after that means
    // nothing.
    ADD_FAILURE() << "no literal row for field " << static_cast<int>(id);
    return *literalFields().front();
}

// Turns the enumerator into text so that a mismatch prints a readable word. A value outside the
// three enumerators gives "?".
const char* entryName(Entry entry) {
    switch (entry) {
    case Entry::Free:
        return "free";
    case Entry::Digits:
        return "digits";
    case Entry::ReadOnly:
        return "read-only";
    }
    return "?";
}

// Walks both tables side by side, page by page. Swapping two fields of a page fails here even if
// each of them is described correctly, because position is compared as well as content.
TEST(FieldTableAsListed, EachPageHoldsItsFieldsInExchangeOrder) {
    std::size_t total = 0;
    for (const PageRows& page : literalPages()) {
        EXPECT_EQ(pageInfo(page.page).title, page.title);
        const std::span<const FieldInfo> fields = pageFields(page.page);
        // This has to stop the test, not just record a failure: the loop below uses one index for
        // both lists and would run past the end of the shorter one.
        ASSERT_EQ(fields.size(), page.rows.size()) << page.title;
        for (std::size_t i = 0; i < fields.size(); ++i) {
            const FieldRow& row = page.rows[i];
            const FieldInfo& field = fields[i];
            SCOPED_TRACE(std::string(page.title) + " #" + std::to_string(i + 1) + " " +
                         std::string(row.member));
            EXPECT_EQ(field.id, row.id);
            EXPECT_EQ(field.page, page.page);
            EXPECT_EQ(field.member, row.member);
            EXPECT_EQ(field.controlId, row.control);
            EXPECT_EQ(field.type, row.type);
            // One side becomes a std::string because comparing two const char pointers would
            // compare addresses, not text.
            EXPECT_EQ(entryName(field.entry), std::string(entryName(row.entry)));
            EXPECT_EQ(field.stored, row.stored);
            EXPECT_EQ(field.group, row.group);
            EXPECT_EQ(field.label, row.label);
            EXPECT_EQ(field.unit, row.unit);
            EXPECT_EQ(field.scope, row.scope);
            // Presence is settled before the bounds are read, since dereferencing an empty
            // optional is undefined. After this line, testing the literal row alone is enough for
            // both.
            ASSERT_EQ(field.range.has_value(), row.range.has_value());
            if (row.range) {
                EXPECT_EQ(field.range->lower, row.range->lower);
                EXPECT_EQ(field.range->upper, row.range->upper);
            }
            // The lookup by id is a separate way into the table. It is checked for each row so
            // that the page listing and the lookup cannot disagree about which field an id means.
            EXPECT_EQ(fieldInfo(row.id).member, row.member) << "lookup by id";
        }
        total += fields.size();
    }
    // The pages hold 14, 10 and 8 fields. Comparing the sum with the size of the whole table shows
    // that no field is left out of the pages.
    EXPECT_EQ(total, 32u);
    EXPECT_EQ(kFields.size(), 32u);
    EXPECT_EQ(kPages.size(), 3u);
}

// Crosses the two routes to a member: first it writes through the field table and reads through
// the literal refs, then the other way round. A table entry aimed at a neighbouring member would
// pass a round trip through the table alone, but not this.
TEST(FieldTableAsListed, EachFieldReadsAndWritesItsOwnMemberOnly) {
    const std::vector<const FieldRow*> rows = literalFields();
    for (const FieldRow* row : rows) {
        SCOPED_TRACE(std::string(row->member));
        // Negative markers lie outside many of the ranges, such as 0 to 999999 for the downforce
        // coefficient, so the test also relies on writeValue storing a value without checking its
        // range. -77.25 is exact in binary, so its bits can be compared.
        const Value marker = row->type == V::Int32 ? Value{std::int32_t{-77}} : Value{-77.25};
        ParameterSet set;
        writeValue(set.records(), fieldInfo(row->id), marker);
        // All 32 members are inspected after each write, so a write that reaches a second member
        // or spills into the next one is seen. The rest are expected to be zero, which also pins
        // down the state of a new ParameterSet.
        for (const FieldRow* other : rows) {
            const Value zero = other->type == V::Int32 ? Value{std::int32_t{0}} : Value{0.0};
            EXPECT_EQ(exactly(valueAt(set, other->ref)), exactly(other == row ? marker : zero))
                << "member " << other->member;
        }
        // Differs from the marker, so a read that returned the value written earlier would not
        // match.
        const Value direct = row->type == V::Int32 ? Value{std::int32_t{31}} : Value{31.5};
        setAt(set, row->ref, direct);
        EXPECT_EQ(exactly(readValue(set.records(), fieldInfo(row->id))), exactly(direct));
    }
}

TEST(FieldTableAsListed, RangesAdmitTheirBoundsAndNothingBeyond) {
    constexpr double kHuge = std::numeric_limits<double>::max();
    constexpr double kInf = std::numeric_limits<double>::infinity();
    for (const FieldRow* row : literalFields()) {
        SCOPED_TRACE(std::string(row->member));
        const FieldInfo& field = fieldInfo(row->id);
        if (row->type == V::Int32) {
            // Takes 64 bits so that the steps to one below and one above a bound are computed
            // without overflow. The narrowing cast then loses nothing: the widest literal bounds,
            // -99999999 and 999999, become -100000000 and 1000000, well inside an int32.
            const auto admits = [&field](std::int64_t v) {
                return acceptsValue(field, Value{static_cast<std::int32_t>(v)});
            };
            if (row->range) {
                const auto lower = static_cast<std::int64_t>(row->range->lower);
                const auto upper = static_cast<std::int64_t>(row->range->upper);
                EXPECT_TRUE(admits(lower));
                EXPECT_TRUE(admits(upper));
                EXPECT_FALSE(admits(lower - 1));
                EXPECT_FALSE(admits(upper + 1));
            } else {
                // Without a range the two extremes of the type must pass. There is nothing beyond
                // them to refuse, because an int32 cannot hold it.
                EXPECT_TRUE(admits(std::numeric_limits<std::int32_t>::min()));
                EXPECT_TRUE(admits(std::numeric_limits<std::int32_t>::max()));
            }
            continue;
        }
        const auto admits = [&field](double v) { return acceptsValue(field, Value{v}); };
        if (row->range) {
            EXPECT_TRUE(admits(row->range->lower));
            EXPECT_TRUE(admits(row->range->upper));
            // nextafter gives the closest double outside the range, the strictest probe there is.
            // Below a bound of 0 it is the smallest negative subnormal, and above 100 it is about
            // 100.00000000000001, so a tolerance or a rounded comparison in the check would show.
            EXPECT_FALSE(admits(std::nextafter(row->range->lower, -kInf)));
            EXPECT_FALSE(admits(std::nextafter(row->range->upper, kInf)));
        } else {
            EXPECT_TRUE(admits(-kHuge));
            EXPECT_TRUE(admits(kHuge));
        }
        // Applies to double fields with and without a range. NaN needs its own probe because every
        // ordered comparison with it is false, so a check written as "below lower or above upper"
        // would let it through.
        EXPECT_FALSE(admits(kInf));
        EXPECT_FALSE(admits(std::numeric_limits<double>::quiet_NaN()));
    }
}

// A value for every field that no other field shares and no accidental swap
// or shift reproduces; for the sentinel a NaN with a payload of its own.
Value distinctValue(const FieldRow& row, int salt) {
    // One is added so that an enumerator of value 0 does not give a factor of zero, which would
    // leave only the base or the salt.
    const auto n = static_cast<int>(row.id) + 1;
    if (row.type == V::Int32) {
        // For n = 1 and salt 0 the result is 0x11213141: its four bytes differ, so a value read at
        // a shifted offset or in the wrong byte order is noticed. The sum stays a positive int32
        // up to n = 111.
        return std::int32_t{0x10203040 + n * 0x01010101 + salt};
    }
    // n = 2 gives 2469.1356, or 2470.1356 with salt 1. Such positive values lie outside ranges
    // like -99999 to 0 of the front longitudinal grip, so the file and executable tests also rely
    // on those operations carrying values without a range check.
    return 1234.5678 * n + salt;
}

// Fills every field, derived ones included, with a value no test expects to be read from a file. A
// field that an operation should leave alone can then be told from one it set to zero.
ParameterSet sentinelSet() {
    ParameterSet set;
    for (const FieldRow* row : literalFields()) {
        setAt(set, row->ref,
              row->type == V::Int32 ? Value{std::int32_t{0x13572468}}
                                    : Value{fromBits(0x7FF4000000000123)});
    }
    return set;
}

struct DefaultRow {
    FieldId id;
    Value value;
};

// Starts from sentinels, not zeros, so that a stored field the defaults forget shows up as its
// sentinel, and a derived field they touch shows up as changed.
TEST(FactoryDefaults, StoreTheListedValueInEveryStoredFieldAndNothingElse) {
    const DefaultRow defaults[] = {
        {F::downforceCoef, std::int32_t{44369}},
        {F::downforceDragRatio, fromBits(0x40013D70A3D70A3D)},
        {F::mass, 605.0},
        {F::mechanicalGrip, std::int32_t{-524288}},
        {F::inertiaX, 600.0},
        {F::inertiaY, 650.0},
        {F::inertiaZ, 100.0},
        {F::frontTrack, 1465.0},
        {F::rearTrack, 1410.0},
        {F::brakingForce, 5632.0},
        {F::frontWeight, 46.0},
        {F::rearWeight, 54.0},
        {F::wheelbase, 2960.0},
        {F::cogHeight, 255.0},
        {F::humanRacePower, std::int32_t{800}},
        {F::humanQualyPower, std::int32_t{800}},
        {F::upshiftPenalty, std::int32_t{2560}},
        {F::flywheelInertia, fromBits(0x3FA999999999999A)},
        {F::finalDrive, fromBits(0x4017651BF76892F8)},
        {F::maxRpm, 16600.0},
        {F::frontLatGrip, 1990.0},
        {F::frontLongGrip, fromBits(0xC09D1BE05BC01A37)},
        {F::frontSlipAngle, fromBits(0xC010E147AE147AE1)},
        {F::rearLatGrip, fromBits(0x409EFE79F559B3D0)},
        {F::rearLongGrip, fromBits(0xC09C82BD566CF41F)},
        {F::rearSlipAngle, -4.0},
    };
    ASSERT_EQ(std::size(defaults), 26u);

    ParameterSet set = sentinelSet();
    // Keeps the sentinel state from before the call, which is the expected content of the fields
    // that have no default.
    const ParameterSet untouched = set;
    storeFactoryDefaults(set.records());
    for (const FieldRow* row : literalFields()) {
        SCOPED_TRACE(std::string(row->member));
        // valueAt needs a set it could write to, and the reference copy is const, so each round
        // reads from a copy of its own.
        ParameterSet before = untouched;
        Value expected = valueAt(before, row->ref); // the six derived keep theirs
        int listed = 0;
        for (const DefaultRow& d : defaults) {
            if (d.id == row->id) {
                expected = d.value;
                ++listed;
            }
        }
        // Guards the list itself: a stored field must be listed once and a derived one not at all.
        // Without this count, a missing row would silently demand that the sentinel survive, and
        // of two rows for one field the later would win.
        EXPECT_EQ(listed, row->stored ? 1 : 0);
        EXPECT_EQ(exactly(valueAt(set, row->ref)), exactly(expected));
    }
}

using test::kPhysicsRows;
using test::PhysicsRow;

// The width alone selects the type: 4 bytes are an int32 and any other width is read as a double,
// so rows may hold only 4 or 8.
Value valueInImage(const QByteArray& image, qint64 offset, int width) {
    return width == 4 ? Value{int32At(image, offset)} : Value{doubleAt(image, offset)};
}

// The counterpart of valueInImage, but here the type held by the value decides how many bytes are
// written, 4 or 8. The value must therefore have the type its row's width stands for.
void putValue(SyntheticExe& image, qint64 offset, const Value& value) {
    if (const auto* i = std::get_if<std::int32_t>(&value)) {
        image.putInt32(offset, *i);
    } else {
        image.putDouble(offset, std::get<double>(value));
    }
}

TEST(PhysicsLayoutAsListed, FieldOrderAndLayouts) {
    ASSERT_EQ(kPhysicsFileFields.size(), std::size(kPhysicsRows));
    // Both lists are in file order, so the index is the link between them. Members are compared by
    // name so that a mismatch reads as two field names.
    for (std::size_t i = 0; i < kPhysicsFileFields.size(); ++i) {
        EXPECT_EQ(fieldInfo(kPhysicsFileFields[i]).member, literalField(kPhysicsRows[i].id).member)
            << "field " << i + 1 << " at offset " << kPhysicsRows[i].offset;
    }
    EXPECT_EQ(kPhysicsFileSize, 188);
    // Each pair is a length and the number of fields it holds. Five of the fields are int32, all
    // in the first block: 5 * 4 + 9 * 8 = 92 bytes for 14 fields, then 8 doubles reach 156 and 4
    // more reach 188.
    const PhysicsLayout layouts[] = {{0, 0}, {92, 14}, {156, 22}, {188, 26}};
    ASSERT_EQ(kPhysicsLayouts.size(), std::size(layouts));
    for (std::size_t i = 0; i < kPhysicsLayouts.size(); ++i) {
        EXPECT_EQ(kPhysicsLayouts[i].bytes, layouts[i].bytes);
        EXPECT_EQ(kPhysicsLayouts[i].fields, layouts[i].fields);
    }
    // Tries each length, not just the four known ones. 93 or 187 must give no count at all, which
    // differs from the count of 0 for an empty file, and everything from 188 up gives 26.
    for (qint64 length = 0; length <= 400; ++length) {
        std::optional<std::size_t> expected;
        if (length == 0 || length == 92 || length == 156) {
            expected = length == 0 ? 0 : length == 92 ? 14 : 22;
        } else if (length >= 188) {
            expected = 26;
        }
        EXPECT_EQ(physicsFieldsPresent(length), expected) << length << " bytes";
    }
}

TEST(PhysicsLayoutAsListed, SaveWritesEachFieldAtItsOffset) {
    ParameterSet set;
    for (const FieldRow* row : literalFields()) {
        // The derived fields get values as well. As the file must come out at 188 bytes, the size
        // check below shows that they take no room in it.
        setAt(set, row->ref, distinctValue(*row, 0));
    }
    QTemporaryDir dir;
    const QString path = dir.filePath("set.qvp");
    ASSERT_TRUE(SavePhysicsFile(path, set.records()).ok());
    const QByteArray data = test::readAll(path);
    ASSERT_EQ(data.size(), 188);
    for (const PhysicsRow& p : kPhysicsRows) {
        const FieldRow& row = literalField(p.id);
        // The offset, the width and the member all come from the literal rows, so a field saved in
        // its neighbour's place is caught even though loading it back would cancel the mistake
        // out.
        EXPECT_EQ(exactly(valueInImage(data, p.offset, p.size)), exactly(valueAt(set, row.ref)))
            << row.member << " at " << p.offset;
    }
}

TEST(PhysicsLayoutAsListed, LoadTakesEachFieldFromItsOffsetInEachLayout) {
    // The three shorter or exact layouts, and one with 12 bytes too many, which must load like the
    // 188-byte one.
    for (const qint64 length : {92, 156, 188, 200}) {
        SyntheticExe file(length, 3);
        for (const PhysicsRow& p : kPhysicsRows) {
            // Places just the values that fit whole, since a write past the end would fall outside
            // the buffer. The buffer serves here as plain bytes of the given length, not as an
            // executable.
            if (p.offset + p.size <= length) {
                putValue(file, p.offset, distinctValue(literalField(p.id), 1));
            }
        }
        QTemporaryDir dir;
        const QString path = dir.filePath("set.qvp");
        ASSERT_TRUE(file.writeTo(path));
        ParameterSet set = sentinelSet();
        ParameterSet before = set;
        ASSERT_TRUE(LoadPhysicsFile(path, set.records()).ok()) << length;
        for (const FieldRow* row : literalFields()) {
            Value expected = valueAt(before, row->ref);
            for (const PhysicsRow& p : kPhysicsRows) {
                // Testing the start offset is enough, because each layout ends between two values:
                // at 92 bytes the last value covers 84 to 91 and the next would start at 92.
                // Fields beyond the end keep their sentinels.
                if (p.id == row->id && p.offset < length) {
                    expected = distinctValue(*row, 1);
                }
            }
            EXPECT_EQ(exactly(valueAt(set, row->ref)), exactly(expected))
                << length << " bytes, " << row->member;
        }
    }
}

using test::ExeRow;
using test::kExeRows;
using X = ExeConversion;

// As with entryName, gives a failure a readable word; the caller wraps one side in a std::string
// so that text is compared, not addresses.
const char* conversionName(ExeConversion conversion) {
    switch (conversion) {
    case X::None:
        return "none";
    case X::WeightScale:
        return "weight scale";
    case X::RevScale16800:
        return "rev x16800/16600";
    case X::RevScale17000:
        return "rev x17000/16600";
    }
    return "?";
}

TEST(ExeMapAsListed, EveryEntryWithItsWidthFieldConversionAndPositions) {
    // Equal sizes, together with one match for each listed offset below, rule out surplus entries
    // as well as missing ones.
    ASSERT_EQ(kExeMap.size(), std::size(kExeRows));
    EXPECT_EQ(kStoredFieldCount, 26u);
    // There are more writes than the 26 stored fields because some fields, the mass and Max RPM
    // among them, are kept in more than one place in the executable.
    EXPECT_EQ(kExeWriteCount, 29);
    EXPECT_EQ(kExeMapEnd, 1249676);
    for (const ExeRow& row : kExeRows) {
        SCOPED_TRACE("offset " + std::to_string(row.offset));
        // The search does not stop at the first match, so an offset entered twice is counted as
        // two and fails.
        int found = 0;
        for (const ExeMapEntry& entry : kExeMap) {
            if (entry.offset != row.offset) {
                continue;
            }
            ++found;
            EXPECT_EQ(entry.width, row.width);
            EXPECT_EQ(fieldInfo(entry.field).member, literalField(row.id).member);
            EXPECT_EQ(conversionName(entry.conversion),
                      std::string(conversionName(row.conversion)));
            EXPECT_EQ(entry.importPosition, row.importPosition);
            EXPECT_EQ(entry.updatePosition, row.updatePosition);
        }
        EXPECT_EQ(found, 1);
    }
}

// The tests put a field's value where the import reads it: for the mass and
// Max RPM that is not their first entry, a copy the import never reads.
TEST(ExeMapAsListed, TheImportOffsetOfAFieldIsItsReadEntry) {
    EXPECT_EQ(test::importOffsetOf(F::maxRpm), 1241544);
    EXPECT_EQ(test::importOffsetOf(F::mass), 1241720);
    EXPECT_EQ(test::importOffsetOf(F::frontWeight), 1241592);
    EXPECT_EQ(test::importOffsetOf(F::humanRacePower), 229163);
    // The easy-edit grip is derived and not stored, so it has no place in the executable and the
    // helper refuses it with an exception.
    EXPECT_THROW(test::importOffsetOf(F::easyGrip), std::invalid_argument);
}

TEST(ExeMapAsListed, ImportReadsAndUpdateWritesInTheListedOrder) {
    const auto importOrder = exeImportOrder();
    const auto updateOrder = exeUpdateOrder();
    for (const ExeRow& row : kExeRows) {
        // Positions count from 1, and a row without a positive import position is written but
        // never read. Subtracting 1 from a zero position and casting to size_t would index far
        // outside the order.
        if (row.importPosition > 0) {
            const ExeMapEntry* entry =
                importOrder[static_cast<std::size_t>(row.importPosition - 1)];
            ASSERT_NE(entry, nullptr) << "import position " << row.importPosition;
            EXPECT_EQ(entry->offset, row.offset) << "import position " << row.importPosition;
        }
        // No such test is needed here, as each row takes part in the update. A row added with
        // update position 0 would break this index.
        const ExeMapEntry* entry = updateOrder[static_cast<std::size_t>(row.updatePosition - 1)];
        ASSERT_NE(entry, nullptr) << "update position " << row.updatePosition;
        EXPECT_EQ(entry->offset, row.offset) << "update position " << row.updatePosition;
    }
}

// Weights that tell the order of the scale conversions apart: file / 25 *
// 100 differs from file * 100 / 25 and from file * 4 for these, and percent
// / 100 * 25 from percent * 25 / 100 and percent / 4; likewise the rpm for
// the two rev conversions.
constexpr double kFrontWeightInFile = 12.51;
constexpr double kRearWeightInFile = 12.56;
constexpr double kFrontWeightPercent = 58.7;
constexpr double kRearWeightPercent = 55.6;
constexpr double kTellingRpm = 18123;

TEST(ExeMapAsListed, ImportTakesEachMemberFromItsOffset) {
    // These check the chosen numbers, not the code under test: if two orders of calculation gave
    // the same bits, the test below could not tell which one the import used.
    ASSERT_NE(kFrontWeightInFile / 25 * 100, kFrontWeightInFile * 100 / 25);
    ASSERT_NE(kRearWeightInFile / 25 * 100, kRearWeightInFile * 4);
    SyntheticExe exe;
    for (const ExeRow& row : kExeRows) {
        const FieldRow& field = literalField(row.id);
        // The scaled entries need values chosen for their rounding, so they do not take the
        // general distinct value. 12.51 in the file stands for about 50.04 percent, and 12.56 for
        // about 50.24.
        if (row.conversion == X::WeightScale) {
            exe.putDouble(row.offset,
                          row.id == F::frontWeight ? kFrontWeightInFile : kRearWeightInFile);
        } else if (row.importPosition > 0) {
            putValue(exe, row.offset, distinctValue(field, 0));
        } else {
            putValue(exe, row.offset, distinctValue(field, 1000)); // never read back
        }
    }
    QTemporaryDir dir;
    const QString path = dir.filePath("gp3.exe");
    ASSERT_TRUE(exe.writeTo(path));
    ParameterSet set = sentinelSet();
    ParameterSet before = set;
    ASSERT_TRUE(ImportFromExe(path, set.records()).ok());
    for (const FieldRow* row : literalFields()) {
        // Max RPM is expected exactly as placed at its read entry, so the import applies no rev
        // factor to it. Derived fields are expected to keep their sentinels.
        Value expected = row->stored ? distinctValue(*row, 0) : valueAt(before, row->ref);
        if (row->id == F::frontWeight) {
            // Spelled in the same order as the import must use, dividing first. A mathematically
            // equal form can differ in the last bit, and exactly() would report that.
            expected = kFrontWeightInFile / 25 * 100;
        } else if (row->id == F::rearWeight) {
            expected = kRearWeightInFile / 25 * 100;
        }
        EXPECT_EQ(exactly(valueAt(set, row->ref)), exactly(expected)) << row->member;
    }
}

TEST(ExeMapAsListed, UpdateWritesEachMemberAtItsOffsetAndNothingElse) {
    ASSERT_NE(kFrontWeightPercent / 100 * 25, kFrontWeightPercent * 25 / 100);
    ASSERT_NE(kRearWeightPercent / 100 * 25, kRearWeightPercent / 4);
    // The rev conversions multiply before they divide, the opposite order to the weights, so the
    // rpm must be a number for which the two orders give different bits.
    ASSERT_NE(kTellingRpm * 16800 / 16600, kTellingRpm / 16600 * 16800);
    ASSERT_NE(kTellingRpm * 17000 / 16600, kTellingRpm / 16600 * 17000);
    ParameterSet set;
    for (const FieldRow* row : literalFields()) {
        setAt(set, row->ref, distinctValue(*row, 0));
    }
    // Replaces the general values of the three members that get converted, since those were not
    // chosen to show the order of the calculation.
    set.chassis.m_frontWeight = kFrontWeightPercent;
    set.chassis.m_rearWeight = kRearWeightPercent;
    set.drivetrain.m_maxRpm = kTellingRpm;

    const SyntheticExe original(test::kSyntheticExeSize, 5);
    QTemporaryDir dir;
    const QString path = dir.filePath("gp3.exe");
    ASSERT_TRUE(original.writeTo(path));
    ASSERT_TRUE(UpdateExe(path, set.records()).ok());
    const QByteArray image = test::readAll(path);
    ASSERT_EQ(image.size(), original.bytes().size());

    // One flag for each byte of the file, set for the bytes that the listed rows cover. What
    // remains unset after the loop must be identical to the original.
    std::vector<bool> written(static_cast<std::size_t>(image.size()), false);
    for (const ExeRow& row : kExeRows) {
        const Value member = valueAt(set, literalField(row.id).ref);
        Value expected = member;
        // The expected value is calculated from the member here, apart from the code under test:
        // 58.7 percent becomes about 14.675, and 18123 rpm becomes about 18341.35 or 18559.70. A
        // converted row must belong to a double field, or std::get throws.
        switch (row.conversion) {
        case X::None:
            break;
        case X::WeightScale:
            expected = std::get<double>(member) / 100 * 25;
            break;
        case X::RevScale16800:
            expected = std::get<double>(member) * 16800 / 16600;
            break;
        case X::RevScale17000:
            expected = std::get<double>(member) * 17000 / 16600;
            break;
        }
        EXPECT_EQ(exactly(valueInImage(image, row.offset, row.width)), exactly(expected))
            << "offset " << row.offset;
        for (int i = 0; i < row.width; ++i) {
            written[static_cast<std::size_t>(row.offset + i)] = true;
        }
    }
    for (qint64 i = 0; i < image.size(); ++i) {
        if (!written[static_cast<std::size_t>(i)]) {
            // Stops at the first stray byte. The image is over a million bytes long, and one
            // shifted write could otherwise bury the report under its own messages.
            ASSERT_EQ(image[i], original.bytes()[i]) << "byte " << i << " lies outside the map";
        }
    }
}

} // namespace
} // namespace vantrel
