/*
 * Picks Qt's scale from the dpi and work area of the monitor under the pointer, and hands a
 * reduced one to Qt in environment variables. Qt reads these when the application object is made,
 * so chooseScaleForScreen must run before that and keepScaleFromChildProcesses after it. The flag
 * reducedScaleSet tells the second whether the first set anything. Both do nothing off Windows,
 * while reducedScaleFor is plain arithmetic, built on every platform.
 */
#include "ui/screenscale.h"

#include <QByteArray>
#include <QGuiApplication>

#include <algorithm>
#include <array>
#include <cmath>

#ifdef Q_OS_WIN
#include <windows.h>

#include <shellscalingapi.h>
#endif

namespace vantrel::ui {
namespace {

constexpr double kBaseDpi = 96.0;

#ifdef Q_OS_WIN
// Qt's own settings of its scaling: one of them set means the user chose.
constexpr std::array<const char*, 7> kQtScaleVariables = {
    "QT_SCALE_FACTOR",    "QT_SCREEN_SCALE_FACTORS",         "QT_ENABLE_HIGHDPI_SCALING",
    "QT_FONT_DPI",        "QT_SCALE_FACTOR_ROUNDING_POLICY", "QT_DPI_ADJUSTMENT_POLICY",
    "QT_USE_PHYSICAL_DPI"};

// What the reduced scale sets, for Qt alone.
constexpr std::array<const char*, 3> kReducedScaleVariables = {"QT_ENABLE_HIGHDPI_SCALING",
                                                               "QT_SCALE_FACTOR", "QT_FONT_DPI"};
bool reducedScaleSet = false;

bool userChoseScale() {
    return std::any_of(kQtScaleVariables.begin(), kQtScaleVariables.end(),
                       [](const char* name) { return qEnvironmentVariableIsSet(name); });
}

// The screen the window opens on, the one under the mouse pointer, in device
// pixels (the program is aware of each monitor's resolution).
struct Screen {
    int dpi = 0;
    QSize workArea;
};

std::optional<Screen> screenOfTheWindow() {
    POINT pointer{};
    GetCursorPos(&pointer);
    HMONITOR monitor = MonitorFromPoint(pointer, MONITOR_DEFAULTTOPRIMARY);
    MONITORINFO info{};
    info.cbSize = sizeof info;
    UINT dpiX = 0;
    UINT dpiY = 0;
    if (!GetMonitorInfoW(monitor, &info) ||
        GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &dpiX, &dpiY) != S_OK) {
        return std::nullopt;
    }
    return Screen{static_cast<int>(dpiY), QSize(info.rcWork.right - info.rcWork.left,
                                                info.rcWork.bottom - info.rcWork.top)};
}
#endif

} // namespace

std::optional<ReducedScale> reducedScaleFor(int dpi, QSize workArea) {
    const double screenScale = dpi / kBaseDpi;
    const double widthScale = static_cast<double>(workArea.width()) / kWindowRoomAt96.width();
    const double heightScale = static_cast<double>(workArea.height()) / kWindowRoomAt96.height();
    const double fittingScale = std::min(widthScale, heightScale);
    // A screen of 96 dpi or less is never reduced, however small its work area.
    if (screenScale <= 1.0 || screenScale <= fittingScale) {
        return std::nullopt;
    }
    // At least 1, so that devicePixels is never 0 as a divisor. For 288 dpi and a work area of
    // 2560 x 1500, the fits are 4 and 2.5 against a screen scale of 3: the scale is 2.5, giving 2
    // device pixels and text at 96 * 1.25 = 120 dpi.
    const double scale = std::max(fittingScale, 1.0);
    const int devicePixels = static_cast<int>(std::floor(scale));
    const double textScale = scale / devicePixels;
    // Rounded down, since rounding up could outgrow the work area.
    return ReducedScale{devicePixels, static_cast<int>(std::floor(kBaseDpi * textScale))};
}

void chooseScaleForScreen() {
#ifdef Q_OS_WIN
    if (userChoseScale()) {
        return;
    }
    // Set before the screen is queried, so that it holds also where the query fails or the window
    // fits.
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(
        Qt::HighDpiScaleFactorRoundingPolicy::RoundPreferFloor);
    const std::optional<Screen> screen = screenOfTheWindow();
    if (!screen) {
        return;
    }
    if (const std::optional<ReducedScale> reduced =
            reducedScaleFor(screen->dpi, screen->workArea)) {
        // Qt's scaling from the screen's resolution off, its global factor
        // and text resolution instead.
        qputenv(kReducedScaleVariables[0], "0");
        qputenv(kReducedScaleVariables[1], QByteArray::number(reduced->devicePixelsPerPixel));
        qputenv(kReducedScaleVariables[2], QByteArray::number(reduced->fontDpi));
        reducedScaleSet = true;
    }
#endif
}

void keepScaleFromChildProcesses() {
#ifdef Q_OS_WIN
    // The three names are among those userChoseScale checks, so none was set before and removing
    // them restores the environment.
    if (reducedScaleSet) {
        for (const char* name : kReducedScaleVariables) {
            qunsetenv(name);
        }
        reducedScaleSet = false;
    }
#endif
}

} // namespace vantrel::ui
