// The game folder the editor was last shown the way to: its only setting,
// kept with QSettings under the application's name.
#pragma once

#include <QString>

namespace vantrel::ui {

// Where the setting is kept, for the help: $XDG_CONFIG_HOME/Vantrel.ini
// (~/.config/Vantrel.ini) on Unix, %APPDATA%\Vantrel.ini on Windows.
extern const char* const kSettingsPlaceHelp;

// Empty before the first folder is remembered.
QString rememberedGameFolder();
void rememberGameFolder(const QString& folder);

} // namespace vantrel::ui
