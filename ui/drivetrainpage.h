// The "Engine/Drivetrain" page: the drivetrain record, with the actual
// powers and torques following the human powers and Max RPM.
#pragma once

#include "model/parameters.h"
#include "ui/framework/propertypage.h"

namespace vantrel::ui {

inline constexpr int kOptimizeButtonId = 1000;

class CDrivetrainPage : public CPropertyPage, public DrivetrainRecord {
    Q_OBJECT

public:
    explicit CDrivetrainPage(QWidget* parent = nullptr);

    void RecalcFromHumanPower();
    void RecalcFromActualPower();
    void OptimizeFinalDrive();

protected:
    void DoDataExchange(CDataExchange* pDX) override;
};

} // namespace vantrel::ui
