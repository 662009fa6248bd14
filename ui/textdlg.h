// A text too long for a message box, such as the help, in a dialog that
// fits the screen: the text scrolls, and OK stays below it.
#pragma once

#include <QDialog>

class QPlainTextEdit;

namespace vantrel::ui {

class TextDlg : public QDialog {
    Q_OBJECT

public:
    explicit TextDlg(const QString& text, QWidget* parent = nullptr);

    QPlainTextEdit* textView() const { return m_textView; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QPlainTextEdit* m_textView = nullptr;
};

} // namespace vantrel::ui
