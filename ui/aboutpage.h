// The "About" page: the picture, the version line and the contact button.
#pragma once

#include "ui/framework/propertypage.h"

class QLabel;

namespace vantrel::ui {

inline constexpr int kContactButtonId = 1000;

class CAboutPage : public CPropertyPage {
    Q_OBJECT

public:
    explicit CAboutPage(QWidget* parent = nullptr);

    // Starts a new e-mail to the author in the user's mail program.
    void OnContact();

protected:
    void DoDataExchange(CDataExchange*) override {}
    void showEvent(QShowEvent* event) override;

private:
    QLabel* m_picture;
};

} // namespace vantrel::ui
