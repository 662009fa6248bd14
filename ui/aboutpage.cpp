#include "ui/aboutpage.h"

#include "ui/appinfo.h"
#include "ui/framework/platform.h"
#include "ui/resources.h"
#include "ui_aboutpage.h"

namespace vantrel::ui {

CAboutPage::CAboutPage(QWidget* parent)
    : CPropertyPage(parent) {
    initResources();
    Ui::AboutPage form;
    form.setupUi(this);
    form.versionText->setText(tr("Vantrel v %1").arg(kVersion));
    // An ampersand in the address is no mnemonic.
    form.contactButton->setText(QString(kContactAddress).replace(u'&', QStringLiteral("&&")));
    OnButtonClicked(kContactButtonId, [this] { OnContact(); });
}

void CAboutPage::OnContact() {
    platform().openUrl(QUrl(QStringLiteral("mailto:") + kContactAddress));
}

} // namespace vantrel::ui
