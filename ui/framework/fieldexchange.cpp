#include "ui/framework/fieldexchange.h"

#include <QLineEdit>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QStyle>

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

namespace {

// A typical wide text: fifteen significant digits with a sign and a point.
const QString kWideValueText = QStringLiteral("-8888.88888888888");

int valueEditWidth(const QLineEdit& edit) {
    const QMargins margins = edit.textMargins();
    const int frame = edit.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, &edit);
    // QLineEdit's own sizing adds a margin of two pixels on either side.
    return edit.fontMetrics().horizontalAdvance(kWideValueText) + margins.left() + margins.right() +
           2 * frame + 4;
}

} // namespace

void prepareEdits(CPropertyPage& page, Page fieldsOf) {
    static const QRegularExpression digits(QStringLiteral("[0-9]*"));
    static const QRegularExpression signedDigits(QStringLiteral("-?[0-9]*"));
    for (const FieldInfo& field : pageFields(fieldsOf)) {
        auto* edit = qobject_cast<QLineEdit*>(page.GetDlgItem(field.controlId));
        Q_ASSERT(edit);
        edit->setFixedWidth(valueEditWidth(*edit));
        if (field.entry == Entry::Digits) {
            edit->setValidator(new QRegularExpressionValidator(digits, edit));
        } else if (field.entry == Entry::Free && field.type == ValueType::Int32) {
            edit->setValidator(new QRegularExpressionValidator(signedDigits, edit));
        }
    }
}

} // namespace vantrel::ui
