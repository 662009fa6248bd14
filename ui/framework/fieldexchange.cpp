#include "ui/framework/fieldexchange.h"

#include <QLineEdit>
#include <QRegularExpression>
#include <QRegularExpressionValidator>

namespace vantrel::ui {

void DDV_Field(CDataExchange* pDX, const FieldInfo& field, std::int32_t value) {
    if (field.range) {
        DDV_MinMaxLong(pDX, value, static_cast<long>(field.range->lower),
                       static_cast<long>(field.range->upper));
    }
}

void DDV_Field(CDataExchange* pDX, const FieldInfo& field, double value) {
    if (field.range) {
        DDV_MinMaxDouble(pDX, value, field.range->lower, field.range->upper);
    } else {
        DDV_Finite(pDX, value);
    }
}

void applyEntryKinds(CPropertyPage& page, Page fieldsOf) {
    static const QRegularExpression digits(QStringLiteral("[0-9]*"));
    static const QRegularExpression signedDigits(QStringLiteral("-?[0-9]*"));
    for (const FieldInfo& field : pageFields(fieldsOf)) {
        auto* edit = qobject_cast<QLineEdit*>(page.GetDlgItem(field.controlId));
        Q_ASSERT(edit);
        if (field.entry == Entry::Digits) {
            edit->setValidator(new QRegularExpressionValidator(digits, edit));
        } else if (field.entry == Entry::Free && field.type == ValueType::Int32) {
            edit->setValidator(new QRegularExpressionValidator(signedDigits, edit));
        }
    }
}

} // namespace vantrel::ui
