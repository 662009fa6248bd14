/*
 * Checks the field table while compiling and gives typed access to the member each row describes.
 * The static_asserts pin the row order, types, pages and groups that the lookups below take for
 * granted. Reads and writes go through visitMember, which turns a row's member pointer into a
 * reference inside the right record.
 */
#include "model/fields.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <type_traits>

namespace vantrel {
namespace {

// fieldInfo casts an id straight to an index, so a row out of enum order would yield another
// field's data: mass is id 2 and must be row 2.
constexpr bool fieldsFollowTheirIds() {
    for (std::size_t i = 0; i < kFields.size(); ++i) {
        if (static_cast<std::size_t>(kFields[i].id) != i) {
            return false;
        }
    }
    return true;
}
static_assert(fieldsFollowTheirIds(), "kFields is indexed by FieldId");

constexpr bool typesMatchMembers() {
    for (const FieldInfo& f : kFields) {
        // Two tests are enough, since MemberPtr has no int32 alternative for TireRecord.
        const bool isInt = std::holds_alternative<std::int32_t ChassisRecord::*>(f.ptr) ||
                           std::holds_alternative<std::int32_t DrivetrainRecord::*>(f.ptr);
        if (isInt != (f.type == ValueType::Int32)) {
            return false;
        }
    }
    return true;
}
static_assert(typesMatchMembers(), "a field's type is its member's type");

// pageFields takes each page's rows as one run of the table.
constexpr bool rowsGroupedByPage() {
    // Row only advances while pages match: Chassis ends at 14, Drivetrain at 24, Tires at 32. A
    // stray row stops the walk short of the table's size.
    std::size_t row = 0;
    for (const PageInfo& page : kPages) {
        while (row < kFields.size() && kFields[row].page == page.page) {
            ++row;
        }
    }
    return row == kFields.size();
}
static_assert(rowsGroupedByPage(), "kFields holds the pages' rows one page after another");

// The overloads use only the pointer's type to find its record; its value is ignored.
template <class T> constexpr Page pageOfMember(T ChassisRecord::*) {
    return Page::Chassis;
}
template <class T> constexpr Page pageOfMember(T DrivetrainRecord::*) {
    return Page::Drivetrain;
}
template <class T> constexpr Page pageOfMember(T TireRecord::*) {
    return Page::Tires;
}

constexpr bool membersBelongToTheirPages() {
    for (const FieldInfo& f : kFields) {
        if (std::visit([](auto member) { return pageOfMember(member); }, f.ptr) != f.page) {
            return false;
        }
    }
    return true;
}
static_assert(membersBelongToTheirPages(), "a field's member is in its own page's record");

constexpr std::size_t countStored() {
    std::size_t n = 0;
    for (const FieldInfo& f : kFields) {
        n += f.stored ? 1 : 0;
    }
    return n;
}
static_assert(countStored() == kStoredFieldCount);

constexpr bool groupsAreListed() {
    for (const FieldInfo& f : kFields) {
        const bool listed = std::any_of(kGroups.begin(), kGroups.end(),
                                        [&f](const GroupInfo& g) { return g.caption == f.group; });
        if (!f.group.empty() && !listed) {
            return false;
        }
    }
    return true;
}
static_assert(groupsAreListed(), "every field's group is one of kGroups");

// Has no general definition, so anything but a member pointer fails to compile.
template <class Member> struct RecordOf;
template <class T, class Record> struct RecordOf<T Record::*> { using type = Record; };

// Calls fn with the field's member inside the records (const or not).
template <class RecordsT, class Fn>
decltype(auto) visitMember(RecordsT r, const FieldInfo& field, Fn fn) {
    // std::visit needs one return type for all alternatives, so an fn that returns something must
    // name a common type, as valueRef and readValue do.
    return std::visit(
        [&r, &fn](auto member) -> decltype(auto) {
            using Record = typename RecordOf<decltype(member)>::type;
            if constexpr (std::is_same_v<Record, ChassisRecord>) {
                return fn(r.chassis.*member);
            } else if constexpr (std::is_same_v<Record, DrivetrainRecord>) {
                return fn(r.drivetrain.*member);
            } else {
                return fn(r.tires.*member);
            }
        },
        field.ptr);
}

} // namespace

std::span<const FieldInfo> pageFields(Page page) {
    const auto first = std::find_if(kFields.begin(), kFields.end(),
                                    [page](const FieldInfo& f) { return f.page == page; });
    const auto last =
        std::find_if(first, kFields.end(), [page](const FieldInfo& f) { return f.page != page; });
    return {first, last};
}

const PageInfo& pageInfo(Page page) {
    // Dereferenced without an end check: each Page value needs a row in kPages.
    return *std::find_if(kPages.begin(), kPages.end(),
                         [page](const PageInfo& p) { return p.page == page; });
}

const GroupInfo* groupInfo(const FieldInfo& field) {
    // An empty group matches no caption and so ends in nullptr.
    const auto group = std::find_if(kGroups.begin(), kGroups.end(), [&field](const GroupInfo& g) {
        return g.caption == field.group;
    });
    return group == kGroups.end() ? nullptr : &*group;
}

std::string_view fieldKey(const FieldInfo& field) {
    return field.member.substr(2);
}

ValueRef valueRef(Records r, const FieldInfo& field) {
    return visitMember(r, field, [](auto& member) -> ValueRef { return &member; });
}

Value readValue(ConstRecords r, const FieldInfo& field) {
    return visitMember(r, field, [](const auto& member) -> Value { return member; });
}

void writeValue(Records r, const FieldInfo& field, Value value) {
    visitMember(r, field, [&value](auto& member) {
        // std::get does not convert: an int32 605 for the double m_mass throws
        // std::bad_variant_access and leaves the member unchanged.
        member = std::get<std::remove_reference_t<decltype(member)>>(value);
    });
}

bool sameBits(const Value& a, const Value& b) {
    // An int32 0 and a double 0.0 differ here, and past this test both std::get calls on b match
    // its type.
    if (a.index() != b.index()) {
        return false;
    }
    if (const auto* i = std::get_if<std::int32_t>(&a)) {
        return *i == std::get<std::int32_t>(b);
    }
    return std::bit_cast<std::uint64_t>(std::get<double>(a)) ==
           std::bit_cast<std::uint64_t>(std::get<double>(b));
}

bool acceptsValue(const FieldInfo& field, Value value) {
    // Every int32 is exact as a double, so the range test loses nothing.
    const double number = std::visit([](auto v) { return static_cast<double>(v); }, value);
    // NaN and infinities are refused even for a field without a range.
    return std::isfinite(number) && (!field.range || field.range->contains(number));
}

} // namespace vantrel
