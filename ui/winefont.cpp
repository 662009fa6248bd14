#include "ui/winefont.h"

#include <QByteArray>
#include <QtGlobal>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace vantrel::ui {

bool runsUnderWine() {
#ifdef Q_OS_WIN
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
#else
    return false;
#endif
}

void chooseFontEngineForWine(bool platformArgumentGiven) {
    // Qt reads an empty QT_QPA_PLATFORM as unset.
    if (platformArgumentGiven || !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") ||
        !runsUnderWine()) {
        return;
    }
    qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("windows:fontengine=freetype"));
}

} // namespace vantrel::ui
