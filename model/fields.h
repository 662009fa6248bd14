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
    Page page;
    std::string_view member; // the data member's name, "m_mass"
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
    MemberPtr ptr;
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
// Grouped by page, each page in its exchange order.
inline constexpr std::array<FieldInfo, kFieldCount> kFields{{
    // clang-format off
    {F::downforceCoef, Page::Chassis, "m_downforceCoef", 1001, V::Int32, Range{0, 999999}, E::Digits, true, "", "Downforce Coefficient", "unknown", "all cars", &C::m_downforceCoef},
    {F::downforceDragRatio, Page::Chassis, "m_downforceDragRatio", 1021, V::Double, kNoRange, E::Free, true, "", "Downforce/Drag Ratio", "kg/kg", "all cars", &C::m_downforceDragRatio},
    {F::mass, Page::Chassis, "m_mass", 1002, V::Double, kNoRange, E::Free, true, "", "Mass", "kg", "all cars", &C::m_mass},
    {F::mechanicalGrip, Page::Chassis, "m_mechanicalGrip", 1008, V::Int32, Range{-99999999, 0}, E::Free, true, "", "Human Mechanical Grip (weight)", "unknown", "human only", &C::m_mechanicalGrip},
    {F::inertiaX, Page::Chassis, "m_inertiaX", 1009, V::Double, kNoRange, E::Free, true, "", "X-axis Rotational Inertia", "kg m^2", "human only", &C::m_inertiaX},
    {F::inertiaY, Page::Chassis, "m_inertiaY", 1010, V::Double, kNoRange, E::Free, true, "", "Y-axis Rotational Inertia", "kg m^2", "human only", &C::m_inertiaY},
    {F::inertiaZ, Page::Chassis, "m_inertiaZ", 1011, V::Double, kNoRange, E::Free, true, "", "Z-axis Rotational Inertia", "kg m^2", "human only", &C::m_inertiaZ},
    {F::frontTrack, Page::Chassis, "m_frontTrack", 1014, V::Double, kNoRange, E::Free, true, "", "Front Track", "mm", "human only", &C::m_frontTrack},
    {F::rearTrack, Page::Chassis, "m_rearTrack", 1015, V::Double, kNoRange, E::Free, true, "", "Rear Track", "mm", "human only", &C::m_rearTrack},
    {F::brakingForce, Page::Chassis, "m_brakingForce", 1016, V::Double, kNoRange, E::Free, true, "", "Braking Force", "lb ft(?)", "all cars", &C::m_brakingForce},
    {F::frontWeight, Page::Chassis, "m_frontWeight", 1006, V::Double, Range{0, 100}, E::Free, true, kWeightRow, "Front", "", "", &C::m_frontWeight},
    {F::rearWeight, Page::Chassis, "m_rearWeight", 1005, V::Double, Range{0, 100}, E::Free, true, kWeightRow, "Rear", "", "", &C::m_rearWeight},
    {F::wheelbase, Page::Chassis, "m_wheelbase", 1038, V::Double, kNoRange, E::Free, true, "", "Wheelbase", "mm", "human only", &C::m_wheelbase},
    {F::cogHeight, Page::Chassis, "m_cogHeight", 1039, V::Double, kNoRange, E::Free, true, "", "CoG Height", "mm", "human only", &C::m_cogHeight},

    {F::humanRacePower, Page::Drivetrain, "m_humanRacePower", 1005, V::Int32, Range{0, 65535}, E::Digits, true, "", "Human Race Power", "BHP @ 16600 RPM", "human only", &D::m_humanRacePower},
    {F::humanQualyPower, Page::Drivetrain, "m_humanQualyPower", 1006, V::Int32, Range{0, 65535}, E::Digits, true, "", "Human Qualy Power", "BHP @ 16600 RPM", "human only", &D::m_humanQualyPower},
    {F::upshiftPenalty, Page::Drivetrain, "m_upshiftPenalty", 1013, V::Int32, Range{0, 65535}, E::Digits, true, "", "Upshift \"Penalty\"", "unknown", "human only", &D::m_upshiftPenalty},
    {F::flywheelInertia, Page::Drivetrain, "m_flywheelInertia", 1017, V::Double, Range{0, 99999}, E::Free, true, "", "Flywheel Inertia", "kg m^2", "all cars", &D::m_flywheelInertia},
    {F::actualQualyPower, Page::Drivetrain, "m_actualQualyPower", 1026, V::Double, Range{0, 99999}, E::Free, false, "", "Actual Qualy Power", "BHP @ Max. RPM", "human only*", &D::m_actualQualyPower},
    {F::finalDrive, Page::Drivetrain, "m_finalDrive", 1018, V::Double, Range{0, 99999}, E::Free, true, "", "Final Drive Ratio", "", "all cars", &D::m_finalDrive},
    {F::maxRpm, Page::Drivetrain, "m_maxRpm", 1024, V::Double, Range{0, 20000}, E::Free, true, "", "Max RPM", "RPM", "all cars", &D::m_maxRpm},
    {F::actualRacePower, Page::Drivetrain, "m_actualRacePower", 1025, V::Double, Range{0, 99999}, E::Free, false, "", "Actual Race Power", "BHP @ Max. RPM", "human only*", &D::m_actualRacePower},
    {F::maxQualyTorque, Page::Drivetrain, "m_maxQualyTorque", 1028, V::Int32, kNoRange, E::ReadOnly, false, "", "Maximum Qualy Torque", "lb ft @ 10000 RPM", "all cars", &D::m_maxQualyTorque},
    {F::maxRaceTorque, Page::Drivetrain, "m_maxRaceTorque", 1027, V::Int32, kNoRange, E::ReadOnly, false, "", "Maximum Race Torque", "lb ft @ 10000 RPM", "all cars", &D::m_maxRaceTorque},

    {F::frontLatGrip, Page::Tires, "m_frontLatGrip", 1018, V::Double, Range{0, 99999}, E::Free, true, kFrontTires, "Lateral Grip", "unk", "all cars", &T::m_frontLatGrip},
    {F::frontLongGrip, Page::Tires, "m_frontLongGrip", 1019, V::Double, Range{-99999, 0}, E::Free, true, kFrontTires, "Longitudinal Grip", "unk", "all cars", &T::m_frontLongGrip},
    {F::frontSlipAngle, Page::Tires, "m_frontSlipAngle", 1020, V::Double, Range{-90, 0}, E::Free, true, kFrontTires, "Slip Angle?", "unk", "all cars", &T::m_frontSlipAngle},
    {F::rearLatGrip, Page::Tires, "m_rearLatGrip", 1021, V::Double, Range{0, 99999}, E::Free, true, kRearTires, "Lateral Grip", "unk", "all cars", &T::m_rearLatGrip},
    {F::rearLongGrip, Page::Tires, "m_rearLongGrip", 1022, V::Double, Range{-99999, 0}, E::Free, true, kRearTires, "Longitudinal Grip", "unk", "all cars", &T::m_rearLongGrip},
    {F::rearSlipAngle, Page::Tires, "m_rearSlipAngle", 1023, V::Double, Range{-90, 0}, E::Free, true, kRearTires, "Slip Angle?", "unk", "all cars", &T::m_rearSlipAngle},
    {F::easySlipAngle, Page::Tires, "m_easySlipAngle", 1026, V::Double, Range{-90, 0}, E::Free, false, kEasyEdit, "Slip Angle?", "unk", "all cars", &T::m_easySlipAngle},
    {F::easyGrip, Page::Tires, "m_easyGrip", 1025, V::Double, Range{0, 99999}, E::Free, false, kEasyEdit, "Grip", "unk", "all cars", &T::m_easyGrip},
    // clang-format on
}};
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
