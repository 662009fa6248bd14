/*
 * Recalculates the drivetrain record when certain fields are left or the optimize button is
 * clicked. Each handler passes the page's record to runOperation with a function of the model, so
 * the page chooses only the direction of the calculation.
 */
#include "ui/drivetrainpage.h"

#include "model/derived.h"
#include "ui/framework/fieldexchange.h"
#include "ui_drivetrainpage.h"

namespace vantrel::ui {

CDrivetrainPage::CDrivetrainPage(QWidget* parent)
    : CPropertyPage(parent) {
    Ui::DrivetrainPage form;
    form.setupUi(this);
    preparePage(*this, Page::Drivetrain);
    form.footnote->setText(fromTable(pageInfo(Page::Drivetrain).footnote));
    // Max RPM belongs with the human powers: editing it makes the actual powers follow them, not
    // the reverse.
    for (FieldId human : {FieldId::humanRacePower, FieldId::humanQualyPower, FieldId::maxRpm}) {
        OnEditKillFocus(controlIdOf(human), [this] { RecalcFromHumanPower(); });
    }
    for (FieldId actual : {FieldId::actualRacePower, FieldId::actualQualyPower}) {
        OnEditKillFocus(controlIdOf(actual), [this] { RecalcFromActualPower(); });
    }
    OnButtonClicked(kOptimizeButtonId, [this] { OptimizeFinalDrive(); });
}

void CDrivetrainPage::DoDataExchange(CDataExchange* pDX) {
    DDX_Fields(pDX, static_cast<DrivetrainRecord&>(*this), Page::Drivetrain);
}

// The main window also calls this after an import, once UpdateData(false) has run.
void CDrivetrainPage::RecalcFromHumanPower() {
    runOperation<DrivetrainRecord>(*this, recalcFromHumanPowerInRecord);
}

void CDrivetrainPage::RecalcFromActualPower() {
    runOperation<DrivetrainRecord>(*this, recalcFromActualPowerInRecord);
}

void CDrivetrainPage::OptimizeFinalDrive() {
    runOperation<DrivetrainRecord>(*this, optimizeFinalDriveInRecord);
}

} // namespace vantrel::ui
