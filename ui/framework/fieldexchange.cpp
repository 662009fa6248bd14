#include "ui/framework/fieldexchange.h"

#include "model/textform.h"

#include <QFont>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QStringList>
#include <QStyle>
#include <QValidator>

#include <algorithm>
#include <optional>

namespace vantrel::ui {

QString fromTable(std::string_view text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

void DDV_Field(CDataExchange* pDX, const FieldInfo& field, std::int32_t value) {
    // The casts drop any fraction, so an integer field needs whole bounds: a lower bound of 0.5
    // would let 0 pass. Without a range there is nothing to check, as every int32 is finite.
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

// The width of the wide text in an edit's font. Laying the text out costs
// more than all else that prepares an edit, and a page's edits share one
// font, so the width in the last font is kept.
class WideTextWidth {
public:
    int in(const QLineEdit& edit) {
        if (!m_width || edit.font() != m_font) {
            m_font = edit.font();
            m_width = edit.fontMetrics().horizontalAdvance(kWideValueText);
        }
        return *m_width;
    }

private:
    QFont m_font;
    std::optional<int> m_width;
};

int valueEditWidth(const QLineEdit& edit, WideTextWidth& wideText) {
    const QMargins margins = edit.textMargins();
    const int frame = edit.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, &edit);
    // QLineEdit's own sizing adds a margin of two pixels on either side.
    return wideText.in(edit) + margins.left() + margins.right() + 2 * frame + 4;
}

// The texts of a page's form by name: a row's texts are named after its
// field's key and their role. Gathered once, not looked for in the whole
// page for each of its some ninety texts.
class RowTexts {
public:
    explicit RowTexts(const CPropertyPage& page) {
        for (QLabel* text : page.findChildren<QLabel*>()) {
            m_byName.insert(text->objectName(), text);
        }
    }

    // The text with this role ("Label", "Unit", "Scope") in the field's row.
    QLabel* of(const FieldInfo& field, QLatin1String role) const {
        QLabel* text = m_byName.value(fromTable(fieldKey(field)) + role);
        Q_ASSERT_X(text, "preparePage", "the form has no text of this role for the field");
        return text;
    }

private:
    QHash<QString, QLabel*> m_byName;
};

void drawRowTexts(const RowTexts& texts, QLineEdit& edit, const FieldInfo& field) {
    QLabel* label = texts.of(field, QLatin1String("Label"));
    label->setText(fromTable(field.label));
    label->setBuddy(&edit);
    if (!field.unit.empty()) {
        texts.of(field, QLatin1String("Unit"))->setText(fromTable(field.unit));
    }
    if (!field.scope.empty()) {
        texts.of(field, QLatin1String("Scope"))->setText(fromTable(field.scope));
    }
    if (auto* group = qobject_cast<QGroupBox*>(edit.parentWidget())) {
        group->setTitle(fromTable(field.group));
    }
}

// A question mark in a label doubts what the value is; read aloud it would
// turn the name into a question.
QString spokenLabel(const FieldInfo& field) {
    QString label = fromTable(field.label);
    if (label.endsWith(QLatin1Char('?'))) {
        label.chop(1);
    }
    return label;
}

QString accessibleNameOf(const FieldInfo& field) {
    const GroupInfo* group = groupInfo(field);
    // The parts are joined without spaces, so the prefix and suffix bring their own: "Front " and
    // "Camber?" give "Front Camber".
    return group ? fromTable(group->namePrefix) + spokenLabel(field) + fromTable(group->nameSuffix)
                 : spokenLabel(field);
}

// A scope marked with an asterisk refers to the page's footnote, which a
// screen reader would not find beside it.
QString spokenScope(const FieldInfo& field, std::string_view scope) {
    QString spoken = fromTable(scope);
    const QString footnote = fromTable(pageInfo(field.page).footnote);
    // The scope "All cars*" with the footnote "*not in replays" becomes "All cars (not in
    // replays)". Unless both carry the asterisk, the scope stays as it is.
    if (spoken.endsWith(QLatin1Char('*')) && footnote.startsWith(QLatin1Char('*'))) {
        spoken.chop(1);
        spoken += QStringLiteral(" (%1)").arg(footnote.mid(1));
    }
    return spoken;
}

QString accessibleDescriptionOf(const FieldInfo& field) {
    const GroupInfo* group = groupInfo(field);
    // The field's own unit or scope wins over its group's. A missing unit is left out, but the
    // scope part is always written, so one of the two has to give it.
    const std::string_view unit = field.unit.empty() && group ? group->unit : field.unit;
    const std::string_view scope = field.scope.empty() && group ? group->scope : field.scope;
    QStringList parts;
    if (!unit.empty()) {
        parts << QStringLiteral("Unit: %1.").arg(fromTable(unit));
    }
    parts << QStringLiteral("Scope: %1.").arg(spokenScope(field, scope));
    parts << (field.range ? QStringLiteral("Range: %1 to %2.")
                                .arg(QString::fromStdString(formatDouble(field.range->lower)),
                                     QString::fromStdString(formatDouble(field.range->upper)))
                          : QStringLiteral("Range: any number."));
    return parts.join(QLatin1Char(' '));
}

// Takes the digits 0 to 9 only, after a leading minus where a sign may be
// typed. Checked by hand: a regular expression would be compiled (and its
// machine code made) while the window is first filled.
class DigitsValidator : public QValidator {
public:
    DigitsValidator(bool signAllowed, QObject* parent)
        : QValidator(parent)
        , m_signAllowed(signAllowed) {}

    State validate(QString& input, int& /*pos*/) const override {
        QStringView digits(input);
        if (m_signAllowed && digits.startsWith(u'-')) {
            digits = digits.sliced(1);
        }
        const bool onlyDigits = std::all_of(digits.begin(), digits.end(),
                                            [](QChar c) { return c >= u'0' && c <= u'9'; });
        return onlyDigits ? Acceptable : Invalid;
    }

private:
    bool m_signAllowed;
};

void prepareEdit(QLineEdit& edit, const FieldInfo& field, WideTextWidth& wideText) {
    edit.setFixedWidth(valueEditWidth(edit, wideText));
    switch (field.entry) {
    case Entry::Digits:
        edit.setValidator(new DigitsValidator(false, &edit));
        break;
    case Entry::Free:
        if (field.type == ValueType::Int32) {
            edit.setValidator(new DigitsValidator(true, &edit));
        }
        break;
    case Entry::ReadOnly:
        edit.setReadOnly(true);
        edit.setFocusPolicy(Qt::NoFocus);
        break;
    }
    edit.setAccessibleName(accessibleNameOf(field));
    edit.setAccessibleDescription(accessibleDescriptionOf(field));
}

} // namespace

void preparePage(CPropertyPage& page, Page fieldsOf) {
    page.setWindowTitle(fromTable(pageInfo(fieldsOf).title));
    WideTextWidth wideText;
    const RowTexts texts(page);
    for (const FieldInfo& field : pageFields(fieldsOf)) {
        auto* edit = qobject_cast<QLineEdit*>(page.GetDlgItem(field.controlId));
        Q_ASSERT(edit);
        prepareEdit(*edit, field, wideText);
        drawRowTexts(texts, *edit, field);
    }
}

} // namespace vantrel::ui
