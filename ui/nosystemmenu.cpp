/*
 * Leaves the window's own items to its context menu: no system menu here.
 */
#include "ui/systemmenu.h"

namespace vantrel::ui {

bool itemsInContextMenu() {
    return true;
}

void appendToSystemMenu(QWidget&, const QList<WindowMenuItem>&) {}

std::optional<unsigned> systemMenuCommand(void*) {
    return std::nullopt;
}

} // namespace vantrel::ui
