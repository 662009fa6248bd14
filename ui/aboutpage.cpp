#include "ui/aboutpage.h"

#include "ui/appinfo.h"
#include "ui/framework/platform.h"
#include "ui/resources.h"
#include "ui_aboutpage.h"

#include <QFile>
#include <QLabel>
#include <QPixmap>
#include <QtEndian>

namespace vantrel::ui {

namespace {

const QString kPicturePath = QStringLiteral(":/about.png");

// The picture's size from the header of its PNG file: reading an image in
// any way through Qt loads all its image-format plugins, which the editor's
// first frame does not need.
QSize pngSize(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    // The signature (8 bytes), the IHDR chunk's length and type (8), then
    // the width and the height, each big-endian.
    const QByteArray header = file.read(24);
    if (header.size() < 24) {
        return {};
    }
    return {qFromBigEndian<qint32>(header.constData() + 16),
            qFromBigEndian<qint32>(header.constData() + 20)};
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
