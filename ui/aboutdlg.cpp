/*
 * Fills the generated form with the version text and fixes the dialog to its layout's size, so it
 * cannot be resized.
 */
#include "ui/aboutdlg.h"

#include "ui/appinfo.h"
#include "ui/resources.h"
#include "ui_aboutdlg.h"

#include <QLayout>

namespace vantrel::ui {

CAboutDlg::CAboutDlg(QWidget* parent)
    : QDialog(parent) {
    initResources();
    Ui::AboutDlg form;
    form.setupUi(this);
    form.versionText->setText(tr("Quorvel Version %1").arg(kVersion));
    layout()->setSizeConstraint(QLayout::SetFixedSize);
}

} // namespace vantrel::ui
