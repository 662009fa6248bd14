// The field table: for every member of the parameter set, in each page's
// exchange order, its control id, type, range, kind of entry and the texts
// that stand beside it; the pages' titles and the groups. The editor's pages
// (their texts, their data exchange and what a screen reader is told), the
// file formats and the command line all read this table.
#pragma once

#include "model/parameters.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <variant>

namespace vantrel {

enum class Page { Chassis, Drivetrain, Tires };

enum class ValueType { Int32, Double };

// Free: any text can be typed. Digits: only digit keys are taken, so no sign.
// ReadOnly: shown only, never typed, no tab stop.
enum class Entry { Free, Digits, ReadOnly };

enum class FieldId {
    downforceCoef,
    downforceDragRatio,
    mass,
    mechanicalGrip,
    inertiaX,
    inertiaY,
    inertiaZ,
    frontTrack,
    rearTrack,
    brakingForce,
    frontWeight,
    rearWeight,
    wheelbase,
    cogHeight,
    humanRacePower,
    humanQualyPower,
    upshiftPenalty,
    flywheelInertia,
    actualQualyPower,
    finalDrive,
    maxRpm,
    actualRacePower,
    maxQualyTorque,
    maxRaceTorque,
    frontLatGrip,
    frontLongGrip,
    frontSlipAngle,
    rearLatGrip,
    rearLongGrip,
    rearSlipAngle,
    easySlipAngle,
    easyGrip,
};

inline constexpr std::size_t kFieldCount = 32;
inline constexpr std::size_t kStoredFieldCount = 26;

// Inclusive bounds, tested when a page is read from the screen.
struct Range {
    double lower;
    double upper;

    constexpr bool contains(double value) const { return value >= lower && value <= upper; }
};

using MemberPtr = std::variant<std::int32_t ChassisRecord::*, double ChassisRecord::*,
                               std::int32_t DrivetrainRecord::*, double DrivetrainRecord::*,
                               double TireRecord::*>;

struct FieldInfo {
    FieldId id;
    std::string_view member; // the data member's name, "m_mass"
    MemberPtr ptr;
    Page page;
    int controlId;
    ValueType type;
    std::optional<Range> range;
    Entry entry;
    bool stored;            // kept in gp3.exe and physics files; the other six are derived
    std::string_view group; // framed group or row caption; empty for none
    // The texts left of the edit, right of it and at the far right of its
    // row; empty where the row has none.
    std::string_view label;
    std::string_view unit;
    std::string_view scope;
};

struct PageInfo {
    Page page;
    std::string_view title;    // the tab's text
    std::string_view footnote; // at the foot of the page; empty for none
};

inline constexpr std::array<PageInfo, 3> kPages{{
    {Page::Chassis, "Chassis/General", ""},
    {Page::Drivetrain, "Engine/Drivetrain", "*Max RPM affects actual power of all cars"},
    {Page::Tires, "Tires", ""},
}};

// The framed groups and the weight row's caption. Their fields' labels
// repeat from group to group ("Lateral Grip" in front and rear), so a
// screen reader names an edit by its label inside the group's words
// ("Front Lateral Grip", "Rear Weight"). The weight row's two edits show no
// unit or scope of their own: both are percentages, and the row's caption
// names its scope.
struct GroupInfo {
    std::string_view caption;
    std::string_view namePrefix;
    std::string_view nameSuffix;
    std::string_view unit;
    std::string_view scope;
};

inline constexpr std::string_view kWeightRow = "Weight Distribution (human only)";
inline constexpr std::string_view kFrontTires = "Front Tires";
inline constexpr std::string_view kRearTires = "Rear Tires";
inline constexpr std::string_view kEasyEdit = "All-wheel Easy-Edit";

inline constexpr std::array<GroupInfo, 4> kGroups{{
    {kWeightRow, "", " Weight", "percent", "human only"},
    {kFrontTires, "Front ", "", "", ""},
    {kRearTires, "Rear ", "", "", ""},
    {kEasyEdit, "Easy-Edit ", "", "", ""},
}};

namespace field_table {
using C = ChassisRecord;
using D = DrivetrainRecord;
using T = TireRecord;
using F = FieldId;
using V = ValueType;
using E = Entry;
inline constexpr std::optional<Range> kNoRange = std::nullopt;
// A row's id, member name and member pointer, all written from the one
// name, so that none of the three can come apart from the others.
#define VANTREL_FIELD(Record, name) F::name, "m_" #name, &Record::m_##name
// Grouped by page, each page in its exchange order.
inline constexpr std::array<FieldInfo, kFieldCount> kFields{{
    // clang-format off
    {VANTREL_FIELD(C, downforceCoef), Page::Chassis, 1001, V::Int32, Range{0, 999999}, E::Digits, true, "", "Downforce Coefficient", "unknown", "all cars"},
    {VANTREL_FIELD(C, downforceDragRatio), Page::Chassis, 1021, V::Double, kNoRange, E::Free, true, "", "Downforce/Drag Ratio", "kg/kg", "all cars"},
    {VANTREL_FIELD(C, mass), Page::Chassis, 1002, V::Double, kNoRange, E::Free, true, "", "Mass", "kg", "all cars"},
    {VANTREL_FIELD(C, mechanicalGrip), Page::Chassis, 1008, V::Int32, Range{-99999999, 0}, E::Free, true, "", "Human Mechanical Grip (weight)", "unknown", "human only"},
    {VANTREL_FIELD(C, inertiaX), Page::Chassis, 1009, V::Double, kNoRange, E::Free, true, "", "X-axis Rotational Inertia", "kg m^2", "human only"},
    {VANTREL_FIELD(C, inertiaY), Page::Chassis, 1010, V::Double, kNoRange, E::Free, true, "", "Y-axis Rotational Inertia", "kg m^2", "human only"},
    {VANTREL_FIELD(C, inertiaZ), Page::Chassis, 1011, V::Double, kNoRange, E::Free, true, "", "Z-axis Rotational Inertia", "kg m^2", "human only"},
    {VANTREL_FIELD(C, frontTrack), Page::Chassis, 1014, V::Double, kNoRange, E::Free, true, "", "Front Track", "mm", "human only"},
    {VANTREL_FIELD(C, rearTrack), Page::Chassis, 1015, V::Double, kNoRange, E::Free, true, "", "Rear Track", "mm", "human only"},
    {VANTREL_FIELD(C, brakingForce), Page::Chassis, 1016, V::Double, kNoRange, E::Free, true, "", "Braking Force", "lb ft(?)", "all cars"},
    {VANTREL_FIELD(C, frontWeight), Page::Chassis, 1006, V::Double, Range{0, 100}, E::Free, true, kWeightRow, "Front", "", ""},
    {VANTREL_FIELD(C, rearWeight), Page::Chassis, 1005, V::Double, Range{0, 100}, E::Free, true, kWeightRow, "Rear", "", ""},
    {VANTREL_FIELD(C, wheelbase), Page::Chassis, 1038, V::Double, kNoRange, E::Free, true, "", "Wheelbase", "mm", "human only"},
    {VANTREL_FIELD(C, cogHeight), Page::Chassis, 1039, V::Double, kNoRange, E::Free, true, "", "CoG Height", "mm", "human only"},

    {VANTREL_FIELD(D, humanRacePower), Page::Drivetrain, 1005, V::Int32, Range{0, 65535}, E::Digits, true, "", "Human Race Power", "BHP @ 16600 RPM", "human only"},
    {VANTREL_FIELD(D, humanQualyPower), Page::Drivetrain, 1006, V::Int32, Range{0, 65535}, E::Digits, true, "", "Human Qualy Power", "BHP @ 16600 RPM", "human only"},
    {VANTREL_FIELD(D, upshiftPenalty), Page::Drivetrain, 1013, V::Int32, Range{0, 65535}, E::Digits, true, "", "Upshift \"Penalty\"", "unknown", "human only"},
    {VANTREL_FIELD(D, flywheelInertia), Page::Drivetrain, 1017, V::Double, Range{0, 99999}, E::Free, true, "", "Flywheel Inertia", "kg m^2", "all cars"},
    {VANTREL_FIELD(D, actualQualyPower), Page::Drivetrain, 1026, V::Double, Range{0, 99999}, E::Free, false, "", "Actual Qualy Power", "BHP @ Max. RPM", "human only*"},
    {VANTREL_FIELD(D, finalDrive), Page::Drivetrain, 1018, V::Double, Range{0, 99999}, E::Free, true, "", "Final Drive Ratio", "", "all cars"},
    {VANTREL_FIELD(D, maxRpm), Page::Drivetrain, 1024, V::Double, Range{0, 20000}, E::Free, true, "", "Max RPM", "RPM", "all cars"},
    {VANTREL_FIELD(D, actualRacePower), Page::Drivetrain, 1025, V::Double, Range{0, 99999}, E::Free, false, "", "Actual Race Power", "BHP @ Max. RPM", "human only*"},
    {VANTREL_FIELD(D, maxQualyTorque), Page::Drivetrain, 1028, V::Int32, kNoRange, E::ReadOnly, false, "", "Maximum Qualy Torque", "lb ft @ 10000 RPM", "all cars"},
    {VANTREL_FIELD(D, maxRaceTorque), Page::Drivetrain, 1027, V::Int32, kNoRange, E::ReadOnly, false, "", "Maximum Race Torque", "lb ft @ 10000 RPM", "all cars"},

    {VANTREL_FIELD(T, frontLatGrip), Page::Tires, 1018, V::Double, Range{0, 99999}, E::Free, true, kFrontTires, "Lateral Grip", "unk", "all cars"},
    {VANTREL_FIELD(T, frontLongGrip), Page::Tires, 1019, V::Double, Range{-99999, 0}, E::Free, true, kFrontTires, "Longitudinal Grip", "unk", "all cars"},
    {VANTREL_FIELD(T, frontSlipAngle), Page::Tires, 1020, V::Double, Range{-90, 0}, E::Free, true, kFrontTires, "Slip Angle?", "unk", "all cars"},
    {VANTREL_FIELD(T, rearLatGrip), Page::Tires, 1021, V::Double, Range{0, 99999}, E::Free, true, kRearTires, "Lateral Grip", "unk", "all cars"},
    {VANTREL_FIELD(T, rearLongGrip), Page::Tires, 1022, V::Double, Range{-99999, 0}, E::Free, true, kRearTires, "Longitudinal Grip", "unk", "all cars"},
    {VANTREL_FIELD(T, rearSlipAngle), Page::Tires, 1023, V::Double, Range{-90, 0}, E::Free, true, kRearTires, "Slip Angle?", "unk", "all cars"},
    {VANTREL_FIELD(T, easySlipAngle), Page::Tires, 1026, V::Double, Range{-90, 0}, E::Free, false, kEasyEdit, "Slip Angle?", "unk", "all cars"},
    {VANTREL_FIELD(T, easyGrip), Page::Tires, 1025, V::Double, Range{0, 99999}, E::Free, false, kEasyEdit, "Grip", "unk", "all cars"},
    // clang-format on
}};
#undef VANTREL_FIELD
} // namespace field_table

using field_table::kFields;

// The table's entry for a field.
constexpr const FieldInfo& fieldInfo(FieldId id) {
    return kFields[static_cast<std::size_t>(id)];
}

// The fields of one page, in its exchange order.
std::span<const FieldInfo> pageFields(Page page);

const PageInfo& pageInfo(Page page);

// The group a field stands in, or nullptr for a field of no group.
const GroupInfo* groupInfo(const FieldInfo& field);

// The member name without its "m_" prefix ("mass").
std::string_view fieldKey(const FieldInfo& field);

// A field's storage inside a set of records.
using ValueRef = std::variant<std::int32_t*, double*>;
ValueRef valueRef(Records records, const FieldInfo& field);

// A field's value, read from a set of records.
using Value = std::variant<std::int32_t, double>;
Value readValue(ConstRecords records, const FieldInfo& field);
void writeValue(Records records, const FieldInfo& field, Value value);

// Equal bit for bit: the same type and the same bits (a NaN equals only a
// NaN with the same bits, and -0 differs from 0).
bool sameBits(const Value& a, const Value& b);

// Whether reading a page lets the value through: a finite number within the
// field's range, when it has one.
bool acceptsValue(const FieldInfo& field, Value value);

} // namespace vantrel
