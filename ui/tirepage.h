// The "Tires" page: the tire record, with the easy-edit values that scale
// all four grips and both slip angles.
#pragma once

#include "model/parameters.h"
#include "ui/framework/propertypage.h"

namespace vantrel::ui {

class CTirePage : public CPropertyPage, public TireRecord {
    Q_OBJECT

public:
    explicit CTirePage(QWidget* parent = nullptr);

    void SyncEasyGrip();
    void SyncEasySlipAngle();
    void ApplyEasyGrip();
    void ApplyEasySlipAngle();

protected:
    void DoDataExchange(CDataExchange* pDX) override;
};

} // namespace vantrel::ui
