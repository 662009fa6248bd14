#include "ui/aboutpage.h"

#include "ui/appinfo.h"
#include "ui/framework/platform.h"
#include "ui/resources.h"
#include "ui_aboutpage.h"

#include <QImageReader>
#include <QLabel>
#include <QPixmap>

namespace vantrel::ui {

namespace {

const QString kPicturePath = QStringLiteral(":/about.png");

} // namespace

CAboutPage::CAboutPage(QWidget* parent)
    : CPropertyPage(parent) {
    initResources();
    Ui::AboutPage form;
    form.setupUi(this);
    // The picture is read when the page is first shown; till then its place
    // keeps the size the picture will take.
    m_picture = form.picture;
    m_picture->setFixedSize(
        QImageReader(kPicturePath).size().grownBy(m_picture->contentsMargins()));
    form.versionText->setText(tr("Vantrel v %1").arg(kVersion));
    // An ampersand in the address is no mnemonic.
    form.contactButton->setText(QString(kContactAddress).replace(u'&', QStringLiteral("&&")));
    OnButtonClicked(kContactButtonId, [this] { OnContact(); });
}

void CAboutPage::showEvent(QShowEvent* event) {
    if (m_picture->pixmap().isNull()) {
        m_picture->setPixmap(QPixmap(kPicturePath));
    }
    CPropertyPage::showEvent(event);
}

void CAboutPage::OnContact() {
    platform().openUrl(QUrl(QStringLiteral("mailto:") + kContactAddress));
}

} // namespace vantrel::ui
