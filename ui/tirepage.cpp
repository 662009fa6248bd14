/*
 * Joins the tire form to the record the page itself inherits. Leaving the front lateral grip or
 * rear slip angle edit runs a sync operation on that record, and leaving an easy edit runs an
 * apply operation.
 */
#include "ui/tirepage.h"

#include "model/derived.h"
#include "ui/framework/fieldexchange.h"
#include "ui_tirepage.h"

namespace vantrel::ui {

CTirePage::CTirePage(QWidget* parent)
    : CPropertyPage(parent) {
    // The form can be a local: setupUi makes the widgets children of the page, which then owns
    // them.
    Ui::TirePage form;
    form.setupUi(this);
    preparePage(*this, Page::Tires);
    OnEditKillFocus(controlIdOf(FieldId::frontLatGrip), [this] { SyncEasyGrip(); });
    OnEditKillFocus(controlIdOf(FieldId::rearSlipAngle), [this] { SyncEasySlipAngle(); });
    OnEditKillFocus(controlIdOf(FieldId::easyGrip), [this] { ApplyEasyGrip(); });
    OnEditKillFocus(controlIdOf(FieldId::easySlipAngle), [this] { ApplyEasySlipAngle(); });
}

void CTirePage::DoDataExchange(CDataExchange* pDX) {
    DDX_Fields(pDX, static_cast<TireRecord&>(*this), Page::Tires);
}

void CTirePage::SyncEasyGrip() {
    runOperation<TireRecord>(*this, syncEasyGripInRecord);
}

void CTirePage::SyncEasySlipAngle() {
    runOperation<TireRecord>(*this, syncEasySlipAngleInRecord);
}

void CTirePage::ApplyEasyGrip() {
    runOperation<TireRecord>(*this, applyEasyGripInRecord);
}

void CTirePage::ApplyEasySlipAngle() {
    runOperation<TireRecord>(*this, applyEasySlipAngleInRecord);
}

} // namespace vantrel::ui
