// The About box, reached from the window's system menu.
#pragma once

#include <QDialog>

namespace vantrel::ui {

class CAboutDlg : public QDialog {
    Q_OBJECT

public:
    explicit CAboutDlg(QWidget* parent = nullptr);
};

} // namespace vantrel::ui
