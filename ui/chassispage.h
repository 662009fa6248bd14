// The "Chassis/General" page: the chassis record, and the weight split
// kept in step with its slider.
#pragma once

#include "model/parameters.h"
#include "ui/framework/propertypage.h"
#include "ui/framework/slider.h"

namespace vantrel::ui {

inline constexpr int kWeightSliderId = 1034;

class CChassisPage : public CPropertyPage, public ChassisRecord {
    Q_OBJECT

public:
    explicit CChassisPage(QWidget* parent = nullptr);

    // Shows the rear weight; its range is set by the main window.
    CSliderCtrl m_weightSlider;

    void ApplyFrontWeight();
    void ApplyRearWeight();
    void ApplySliderWeight();

protected:
    void DoDataExchange(CDataExchange* pDX) override;

private:
    void showRearWeightOnSlider();
};

} // namespace vantrel::ui
