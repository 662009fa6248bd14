// The window menu's own items, after the platform's: on Windows itself the
// system menu's (the icon at the left of the title); elsewhere the window
// manager owns that menu, and the window's context menu holds them. The
// build chooses this system's file.
#pragma once

#include <QList>
#include <QString>

#include <optional>

class QWidget;

namespace vantrel::ui {

struct WindowMenuItem {
    unsigned command;
    QString text;
};

// True where the window's context menu holds its own items.
bool itemsInContextMenu();

// Appends the items to the window's system menu, which then offers no
// change of the window's size; where the window has none, nothing.
void appendToSystemMenu(QWidget& window, const QList<WindowMenuItem>& items);

// The command of a choice in the system menu, from the window's native
// event; nothing for any other event.
std::optional<unsigned> systemMenuCommand(void* message);

} // namespace vantrel::ui
