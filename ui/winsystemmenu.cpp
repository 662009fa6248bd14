#include "ui/systemmenu.h"

#include "ui/winefont.h"

#include <QWidget>

#include <windows.h>

namespace vantrel::ui {

// The system menu is the window's own only on Windows itself; under Wine a
// window manager may draw the frame and open a menu of its own.
bool itemsInContextMenu() {
    return runsUnderWine();
}

void appendToSystemMenu(QWidget& window, const QList<WindowMenuItem>& items) {
    HMENU menu = GetSystemMenu(reinterpret_cast<HWND>(window.winId()), FALSE);
    if (!menu) {
        return;
    }
    // The window keeps its size: nothing on the menu offers to change it.
    DeleteMenu(menu, SC_SIZE, MF_BYCOMMAND);
    DeleteMenu(menu, SC_MAXIMIZE, MF_BYCOMMAND);
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    for (const WindowMenuItem& item : items) {
        AppendMenuW(menu, MF_STRING, item.command, reinterpret_cast<LPCWSTR>(item.text.utf16()));
    }
}

std::optional<unsigned> systemMenuCommand(void* message) {
    const auto* msg = static_cast<const MSG*>(message);
    if (msg->message != WM_SYSCOMMAND) {
        return std::nullopt;
    }
    return static_cast<unsigned>(msg->wParam);
}

} // namespace vantrel::ui
