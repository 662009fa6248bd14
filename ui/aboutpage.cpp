#include "ui/aboutpage.h"

#include "ui/appinfo.h"
#include "ui/framework/desktop.h"
#include "ui/resources.h"
#include "ui_aboutpage.h"

#include <QLabel>
#include <QPixmap>

#include <algorithm>

namespace vantrel::ui {

namespace {

const QString kPicturePath = QStringLiteral(":/about.png");

// The widths of the two lines' boxes in dialog units (a quarter of the
// font's average character width), centred under the picture; each line
// starts at the left of its box.
constexpr int kVersionWidthDlu = 120;
constexpr int kAuthorWidthDlu = 140;

// As the dialog manager measures it: the average width of the 52 letters.
int pixelsOfDialogUnits(const QWidget& widget, int units) {
    const int letters =
        widget.fontMetrics().horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                                              "abcdefghijklmnopqrstuvwxyz"));
    const int baseUnit = (letters / 26 + 1) / 2;
    return units * baseUnit / 4;
}

// Never narrower than its text, whatever the font.
void setBoxWidth(QLabel& line, int units) {
    line.setFixedWidth(std::max(pixelsOfDialogUnits(line, units), line.sizeHint().width()));
}

} // namespace

CAboutPage::CAboutPage(QWidget* parent)
    : CPropertyPage(parent) {
    initResources();
    Ui::AboutPage form;
    form.setupUi(this);
    // The picture is read when the page is first shown; till then its place
    // keeps the size the picture will take.
    m_picture = form.picture;
    m_picture->setFixedSize(pngSize(kPicturePath).grownBy(m_picture->contentsMargins()));
    form.versionText->setText(tr("Vantrel v %1").arg(kVersion));
    setBoxWidth(*form.versionText, kVersionWidthDlu);
    setBoxWidth(*form.authorText, kAuthorWidthDlu);
    // An ampersand in the address is no mnemonic.
    form.contactButton->setText(QString(kContactAddress).replace(u'&', QStringLiteral("&&")));
    OnButtonClicked(kContactButtonId, [this] { OnContact(); });
}

void CAboutPage::showEvent(QShowEvent* event) {
    if (m_picture->pixmap().isNull()) {
        m_picture->setPixmap(readPng(kPicturePath));
    }
    CPropertyPage::showEvent(event);
}

void CAboutPage::OnContact() {
    platform().openUrl(QUrl(QStringLiteral("mailto:") + kContactAddress));
}

} // namespace vantrel::ui
