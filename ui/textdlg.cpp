#include "ui/textdlg.h"

#include "ui/appinfo.h"
#include "ui_textdlg.h"

#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>

namespace vantrel::ui {
namespace {

const QSize kLeastTextSize(200, 100);

// The text's lines are laid out in columns: every line whole, in a font of
// one width, is the size it asks for.
QSize wholeTextSize(const QPlainTextEdit& view, const QString& text) {
    const QFontMetrics metrics(view.font());
    int width = 0;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        width = std::max(width, metrics.horizontalAdvance(line));
    }
    const int frame = 2 * view.frameWidth();
    const int margins = 2 * int(view.document()->documentMargin());
    const int scrollBar = view.style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    return {width + frame + margins + scrollBar,
            int(lines.size()) * metrics.lineSpacing() + frame + margins};
}

} // namespace

TextDlg::TextDlg(const QString& text, QWidget* parent)
    : QDialog(parent) {
    Ui::TextDlg form;
    form.setupUi(this);
    setWindowTitle(kAppTitle);
    m_textView = form.textView;
    m_textView->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_textView->setPlainText(text);
    // The size that shows the whole text, then a small least size, so that
    // the window can be made to fit a smaller screen.
    const QSize wanted = wholeTextSize(*m_textView, text);
    m_textView->setMinimumSize(wanted);
    const QSize whole = sizeHint();
    m_textView->setMinimumSize(wanted.boundedTo(kLeastTextSize));
    resize(whole);
}

// Once shown, the frame's size is known: the whole window, frame and all,
// is kept within the screen's free area, and centred there.
void TextDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    const QRect available = screen()->availableGeometry();
    const QSize frame = frameGeometry().size() - size();
    const QSize fitting = size().boundedTo(available.size() - frame);
    resize(fitting);
    QRect placed(QPoint(), fitting + frame);
    placed.moveCenter(available.center());
    move(placed.topLeft());
}

} // namespace vantrel::ui
