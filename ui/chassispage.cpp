/*
 * Keeps the front weight, the rear weight and a slider in step. Leaving a weight field or
 * releasing the slider passes the page's chassis record to runOperation with a lambda that changes
 * it. The two field handlers then move the slider to match; the slider's own handler takes its
 * position as the input.
 */
#include "ui/chassispage.h"

#include "model/derived.h"
#include "ui/framework/fieldexchange.h"
#include "ui_chassispage.h"

namespace vantrel::ui {

CChassisPage::CChassisPage(QWidget* parent)
    : CPropertyPage(parent) {
    Ui::ChassisPage form;
    form.setupUi(this);
    preparePage(*this, Page::Chassis);
    form.weightCaption->setText(fromTable(kWeightRow));
    // The slider shows the rear weight.
    form.weightSlider->setAccessibleName(form.rearWeightEdit->accessibleName() +
                                         QStringLiteral(" Slider"));
    // The main window also calls both weight handlers directly after an import, so they cannot
    // rely on a focus change.
    OnEditKillFocus(controlIdOf(FieldId::frontWeight), [this] { ApplyFrontWeight(); });
    OnEditKillFocus(controlIdOf(FieldId::rearWeight), [this] { ApplyRearWeight(); });
    connect(&m_weightSlider, &CSliderCtrl::released, this, &CChassisPage::ApplySliderWeight);
}

void CChassisPage::DoDataExchange(CDataExchange* pDX) {
    DDX_Control(pDX, kWeightSliderId, m_weightSlider);
    DDX_Fields(pDX, static_cast<ChassisRecord&>(*this), Page::Chassis);
}

void CChassisPage::ApplyFrontWeight() {
    runOperation<ChassisRecord>(*this, [this](ChassisRecord& chassis) {
        applyFrontWeightInRecord(chassis);
        // Comes after the record step, because the slider position is worked out from
        // m_rearWeight.
        showRearWeightOnSlider();
    });
}

void CChassisPage::ApplyRearWeight() {
    runOperation<ChassisRecord>(*this, [this](ChassisRecord& chassis) {
        applyRearWeightInRecord(chassis);
        showRearWeightOnSlider();
    });
}

void CChassisPage::ApplySliderWeight() {
    runOperation<ChassisRecord>(*this, [this](ChassisRecord& chassis) {
        applySliderWeightInRecord(chassis, m_weightSlider.GetPos());
    });
}

void CChassisPage::showRearWeightOnSlider() {
    m_weightSlider.SetPos(sliderPositionForRearWeight(m_rearWeight));
}

} // namespace vantrel::ui
