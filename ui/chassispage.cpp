#include "ui/chassispage.h"

#include "model/derived.h"
#include "ui/framework/fieldexchange.h"
#include "ui_chassispage.h"

namespace vantrel::ui {

CChassisPage::CChassisPage(QWidget* parent)
    : CPropertyPage(parent) {
    Ui::ChassisPage form;
    form.setupUi(this);
    prepareEdits(*this, Page::Chassis);
    OnEditKillFocus(controlIdOf(FieldId::frontWeight), [this] { ApplyFrontWeight(); });
    OnEditKillFocus(controlIdOf(FieldId::rearWeight), [this] { ApplyRearWeight(); });
    connect(&m_weightSlider, &CSliderCtrl::released, this, &CChassisPage::ApplySliderWeight);
}

void CChassisPage::DoDataExchange(CDataExchange* pDX) {
    DDX_Control(pDX, kWeightSliderId, m_weightSlider);
    DDX_Fields(pDX, static_cast<ChassisRecord&>(*this), Page::Chassis);
}

void CChassisPage::ApplyFrontWeight() {
    UpdateData(true);
    vantrel::ApplyFrontWeight(*this);
    showRearWeightOnSlider();
    UpdateData(false);
}

void CChassisPage::ApplyRearWeight() {
    UpdateData(true);
    vantrel::ApplyRearWeight(*this);
    showRearWeightOnSlider();
    UpdateData(false);
}

void CChassisPage::ApplySliderWeight() {
    UpdateData(true);
    vantrel::ApplySliderWeight(*this, m_weightSlider.GetPos());
    UpdateData(false);
}

void CChassisPage::showRearWeightOnSlider() {
    m_weightSlider.SetPos(sliderPositionForRearWeight(m_rearWeight));
}

} // namespace vantrel::ui
