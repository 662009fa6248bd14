/*
 * Moves one value between a page's member and its edit: with m_bSaveAndValidate set the edit is
 * read, otherwise it is written. Both DDX_Text overloads share exchangeText and differ in
 * formatter, parser and refusal text. The DDV checks look at the member and not at the edit, so
 * each has to come after the DDX_Text call that filled it.
 */
#include "ui/framework/ddx.h"

#include "model/fields.h"
#include "model/textform.h"
#include "ui/framework/slider.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QSlider>

#include <cmath>
#include <optional>

namespace vantrel::ui {
namespace {

QString tr(const char* text) {
    return QCoreApplication::translate("DataExchange", text);
}

// Uses the same formatter as the edits, so a refusal shows a bound as it would look in a field.
QString boundText(double bound) {
    return QString::fromStdString(formatDouble(bound));
}

// Parses the edit into value unless it still shows the text the program
// wrote for this value.
template <class T, class Format, class Parse>
void exchangeText(CDataExchange* pDX, int controlId, T& value, Format format, Parse parse,
                  const char* refusal) {
    if (pDX->failed()) {
        return;
    }
    QLineEdit* edit = pDX->PrepareEditCtrl(controlId);
    if (!pDX->m_bSaveAndValidate) {
        pDX->writeEditText(edit, QString::fromStdString(format(value)), value);
        return;
    }
    if (pDX->page().showsTextWrittenFor(edit, value)) {
        return;
    }
    const std::optional<T> parsed = parse(edit->text().toStdString());
    // Text that does not parse leaves the member at its old value, whereas a DDV refusal comes
    // after the new value was stored.
    if (!parsed) {
        pDX->Fail(tr(refusal));
        return;
    }
    value = *parsed;
}

} // namespace

void DDX_Text(CDataExchange* pDX, int controlId, std::int32_t& value) {
    exchangeText(pDX, controlId, value, formatInt32, parseInt32, "Please enter an integer.");
}

void DDX_Text(CDataExchange* pDX, int controlId, double& value) {
    exchangeText(pDX, controlId, value, formatDouble, parseDouble, "Please enter a number.");
}

void DDV_MinMaxLong(CDataExchange* pDX, std::int32_t value, long minimum, long maximum) {
    if (pDX->failed() || !pDX->m_bSaveAndValidate) {
        return;
    }
    // Both bounds are allowed: with 0 to 100, 100 passes and 101 is refused.
    if (value < minimum || value > maximum) {
        pDX->Fail(tr("Please enter an integer between %1 and %2.").arg(minimum).arg(maximum));
    }
}

void DDV_MinMaxDouble(CDataExchange* pDX, double value, double minimum, double maximum) {
    if (pDX->failed() || !pDX->m_bSaveAndValidate) {
        return;
    }
    if (!Range{minimum, maximum}.contains(value)) {
        pDX->Fail(tr("Please enter a number between %1 and %2.")
                      .arg(boundText(minimum), boundText(maximum)));
    }
}

void DDV_Finite(CDataExchange* pDX, double value) {
    if (pDX->failed() || !pDX->m_bSaveAndValidate) {
        return;
    }
    if (!std::isfinite(value)) {
        pDX->Fail(tr("Please enter a number."));
    }
}

void DDX_Control(CDataExchange* pDX, int controlId, CSliderCtrl& slider) {
    // Once attached, the slider is skipped in both directions; no position is exchanged here.
    if (pDX->failed() || slider.isAttached()) {
        return;
    }
    auto* control = qobject_cast<QSlider*>(pDX->PrepareCtrl(controlId));
    Q_ASSERT(control);
    slider.Attach(control);
}

} // namespace vantrel::ui
