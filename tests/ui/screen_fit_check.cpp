// The main window against the screen it opens on, started as vantrel.exe
// starts (the scale chosen before the application, the face under Wine):
// the window within the screen's work area, every control within the
// window, uncovered, on each page, and whole device pixels to a logical one,
// so that no border falls between two pixels, and none of the scale's
// settings left for a program the editor starts. tools/windows-test runs it
// under Wine at several resolutions on a screen of its own; with
// VANTREL_SCREENSHOT_DIR set it saves a picture of the screen for each page.

#include "support/editor_support.h"
#include "support/synthetic_exe.h"
#include "ui/editorapp.h"
#include "ui/screenscale.h"
#include "ui/winefont.h"

#include <QAbstractButton>
#include <QDir>
#include <QLineEdit>
#include <QScreen>
#include <QSlider>
#include <QTabBar>
#include <QTest>
#include <QWindow>

#include <windows.h>

#include <cmath>

using namespace vantrel;
using namespace vantrel::test;

namespace {

QRect toQRect(const RECT& rect) {
    return QRect(QPoint(rect.left, rect.top), QPoint(rect.right - 1, rect.bottom - 1));
}

// Device pixels, from the system rather than from Qt's scaling.
QRect workAreaOf(HWND window) {
    MONITORINFO info{};
    info.cbSize = sizeof info;
    GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &info);
    return toQRect(info.rcWork);
}

QRect frameOf(HWND window) {
    RECT rect{};
    GetWindowRect(window, &rect);
    return toQRect(rect);
}

// The controls a user reaches on the page shown, and the sheet's tabs.
QList<QWidget*> controlsShown(ui::CEditorDlg& editor) {
    QList<QWidget*> controls;
    for (QWidget* widget : editor.findChildren<QWidget*>()) {
        const bool control = qobject_cast<QAbstractButton*>(widget) ||
                             qobject_cast<QLineEdit*>(widget) || qobject_cast<QSlider*>(widget) ||
                             qobject_cast<QTabBar*>(widget);
        if (control && widget->isVisibleTo(&editor)) {
            controls.append(widget);
        }
    }
    return controls;
}

QString nameOf(const QWidget* widget) {
    const auto* button = qobject_cast<const QAbstractButton*>(widget);
    const QString text = button ? button->text() : widget->objectName();
    return QStringLiteral("%1 '%2'").arg(QLatin1String(widget->metaObject()->className()), text);
}

} // namespace

class ScreenFitCheck : public QObject {
    Q_OBJECT

private slots:
    void windowFitsTheScreenWithEveryControl();
};

void ScreenFitCheck::windowFitsTheScreenWithEveryControl() {
    FakePlatform platform;
    GameDir game;
    game.writeExe(factorySet().records());
    const auto editor = startEditor();
    QVERIFY(QTest::qWaitForWindowExposed(editor.get()));
    const auto window = reinterpret_cast<HWND>(editor->winId());
    const QRect workArea = workAreaOf(window);
    const QRect frame = frameOf(window);
    const qreal ratio = editor->windowHandle()->devicePixelRatio();
    qInfo("dpi %d, work area %dx%d, window %dx%d at %d,%d, device pixels per pixel %g, font %s",
          static_cast<int>(GetDpiForWindow(window)), workArea.width(), workArea.height(),
          frame.width(), frame.height(), frame.x(), frame.y(), ratio,
          qPrintable(editor->font().toString()));
    // The pictures first, so that a failure can be seen.
    const QString pictures = qEnvironmentVariable("VANTREL_SCREENSHOT_DIR");
    for (int page = 0; page < editor->sheet().count(); ++page) {
        QVERIFY(editor->sheet().SetActivePage(page));
        QApplication::processEvents();
        if (!pictures.isEmpty()) {
            const QString path = QDir(pictures).filePath(QStringLiteral("page-%1.png").arg(page));
            QVERIFY(editor->screen()->grabWindow(0).save(path));
        }
        for (QWidget* control : controlsShown(*editor)) {
            const QRect inWindow(control->mapTo(editor.get(), QPoint(0, 0)), control->size());
            QVERIFY2(editor->rect().contains(inWindow),
                     qPrintable(nameOf(control) + QStringLiteral(" lies outside the window")));
            QVERIFY2(control->visibleRegion() == QRegion(control->rect()),
                     qPrintable(nameOf(control) + QStringLiteral(" is partly covered or cut")));
        }
    }
    QVERIFY2(workArea.contains(frame), "the window reaches beyond the screen's work area");
    QVERIFY2(ratio == std::round(ratio), "a logical pixel is not a whole number of device pixels");
    // Read by Qt at the start; a program the editor starts gets none of them.
    for (const char* name : {"QT_ENABLE_HIGHDPI_SCALING", "QT_SCALE_FACTOR", "QT_FONT_DPI"}) {
        QVERIFY2(!qEnvironmentVariableIsSet(name), name);
    }
}

// As vantrel.exe's main: the scale and the font engine before the
// application, the face under Wine with it.
int main(int argc, char** argv) {
    ui::chooseFontEngineForWine(false);
    ui::chooseScaleForScreen();
    ui::CEditorApp app(argc, argv);
    ScreenFitCheck check;
    return QTest::qExec(&check, argc, argv);
}

#include "screen_fit_check.moc"
