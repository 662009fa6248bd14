/*
 * Shows the window, turns its sheet to each page in turn and saves the whole window as a PNG. A
 * failed save makes the status 1, but the remaining pages are still tried.
 */
#include "ui/screenshots.h"

#include "ui/editordlg.h"

#include <QApplication>
#include <QDir>
#include <QPixmap>

#include <cstdio>

namespace vantrel::ui {
namespace {

const char* const kScreenshotDirVariable = "VANTREL_SCREENSHOT_DIR";
// Indexed by page number: each page of the sheet needs its name here, in order.
const char* const kPageNames[] = {"chassis", "drivetrain", "tires", "about"};

} // namespace

bool screenshotsRequested() {
    return qEnvironmentVariableIsSet(kScreenshotDirVariable);
}

int takeScreenshots(CEditorDlg& window) {
    const QDir dir(qEnvironmentVariable(kScreenshotDirVariable));
    window.show();
    int status = 0;
    for (int index = 0; index < window.m_sheet.count(); ++index) {
        window.m_sheet.SetActivePage(index);
        // Lets the new page's pending events run before the grab.
        QApplication::processEvents();
        const QString path =
            dir.filePath(QStringLiteral("screenshot-%1.png").arg(QLatin1String(kPageNames[index])));
        if (!window.grab().save(path)) {
            std::fprintf(stderr, "vantrel: cannot write %s\n", qPrintable(path));
            status = 1;
        }
    }
    return status;
}

} // namespace vantrel::ui
