// The exchange of a whole record, driven by the field table: each field of
// the page in exchange order, with its range or, for a double without one,
// the test that it is finite.
#pragma once

#include "model/fields.h"
#include "ui/framework/ddx.h"

#include <type_traits>
#include <variant>

namespace vantrel::ui {

constexpr int controlIdOf(FieldId id) {
    return fieldInfo(id).controlId;
}

// A text of the field table as Qt's.
QString fromTable(std::string_view text);

void DDV_Field(CDataExchange* pDX, const FieldInfo& field, std::int32_t value);
void DDV_Field(CDataExchange* pDX, const FieldInfo& field, double value);

template <class Record> void DDX_Fields(CDataExchange* pDX, Record& record, Page page) {
    for (const FieldInfo& field : pageFields(page)) {
        std::visit(
            [&](auto member) {
                // Every field of the page is a member of its record; the
                // other records' member types only need to compile.
                if constexpr (std::is_same_v<decltype(member), std::int32_t Record::*> ||
                              std::is_same_v<decltype(member), double Record::*>) {
                    DDX_Text(pDX, field.controlId, record.*member);
                    DDV_Field(pDX, field, record.*member);
                }
            },
            field.ptr);
    }
}

// Prepares a page from the field table, its form giving only the layout:
// the tab's title; beside each edit its label, unit and
// scope texts (named after the field's key: "massLabel") and its group's
// title; each edit wide enough for a value's text form, taking from the
// keyboard only what its kind of entry allows (digits, or a minus sign and
// digits in a free integer edit; nothing in a read-only edit, which takes no
// focus either), and named for a screen reader by its group and label, with
// its unit, scope and range as its description.
void preparePage(CPropertyPage& page, Page fieldsOf);

} // namespace vantrel::ui
