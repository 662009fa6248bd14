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

// Prepares the page's edits: wide enough for a value's text form in the
// edit's font, and taking from the keyboard only what the table allows in an
// integer edit (digits, or a minus sign and digits for free entry).
// Read-only edits are read-only in their forms.
void prepareEdits(CPropertyPage& page, Page fieldsOf);

} // namespace vantrel::ui
