// The icon of the editor's window: its title bar's and the taskbar's.
#pragma once

#include <QIcon>

namespace vantrel::ui {

QIcon applicationIcon();

} // namespace vantrel::ui
