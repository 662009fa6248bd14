// vantrel-screenshots [GAME_DIR] [FILE]: the editor on its own command line,
// which saves a picture of each page into the folder VANTREL_SCREENSHOT_DIR
// names instead of running, and ends: for the documentation's pictures and
// for the checks that start the editor and need it to end by itself. Built
// beside vantrel, never installed.

#include "ui/aboutdlg.h"
#include "ui/editordlg.h"
#include "ui/editormain.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPixmap>

#include <cstdio>

namespace {

using vantrel::ui::CEditorDlg;

const char* const kScreenshotDirVariable = "VANTREL_SCREENSHOT_DIR";
const char* const kPageNames[] = {"chassis", "drivetrain", "tires", "about"};

bool save(QWidget& widget, const QDir& dir, const char* name) {
    const QString path = dir.filePath(QStringLiteral("screenshot-%1.png").arg(QLatin1String(name)));
    if (widget.grab().save(path)) {
        return true;
    }
    std::fprintf(stderr, "vantrel-screenshots: cannot write %s\n", qPrintable(path));
    return false;
}

// What the pictures show in the edits, so that a run can be checked without
// looking at them.
bool saveValues(CEditorDlg& window, const QDir& dir) {
    QFile file(dir.filePath(QStringLiteral("screenshot-values.txt")));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        std::fprintf(stderr, "vantrel-screenshots: cannot write %s\n", qPrintable(file.fileName()));
        return false;
    }
    for (const QLineEdit* edit : window.findChildren<QLineEdit*>()) {
        file.write(
            (edit->objectName() + QLatin1Char(' ') + edit->text() + QLatin1Char('\n')).toUtf8());
    }
    return file.flush();
}

// Shows every page in turn and saves screenshot-<page>.png, the text of
// every edit as screenshot-values.txt (one "name text" a line), then the
// About box as screenshot-aboutbox.png; the exit status.
int takeScreenshots(CEditorDlg& window) {
    const QDir dir(qEnvironmentVariable(kScreenshotDirVariable));
    window.show();
    bool saved = true;
    for (int index = 0; index < window.sheet().count(); ++index) {
        window.sheet().SetActivePage(index);
        QApplication::processEvents();
        saved = save(window, dir, kPageNames[index]) && saved;
    }
    saved = saveValues(window, dir) && saved;
    vantrel::ui::CAboutDlg about(&window);
    about.show();
    QApplication::processEvents();
    saved = save(about, dir, "aboutbox") && saved;
    return saved ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet(kScreenshotDirVariable)) {
        std::fprintf(stderr, "vantrel-screenshots: %s names no folder for the pictures\n",
                     kScreenshotDirVariable);
        return 2;
    }
    return vantrel::ui::runEditor(argc, argv, takeScreenshots);
}
