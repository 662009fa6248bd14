#include "ui/gamefolder.h"

#include "ui/appinfo.h"

#include <QSettings>

namespace vantrel::ui {
namespace {

const QString kGameFolderKey = QStringLiteral("gameFolder");

// A file in the same place on every system, named after the application
// whatever the program file is called.
QSettings settings() {
    return QSettings(QSettings::IniFormat, QSettings::UserScope, kAppTitle);
}

} // namespace

#ifdef Q_OS_WIN
const char* const kSettingsPlaceHelp = "%APPDATA%\\Vantrel.ini";
#else
const char* const kSettingsPlaceHelp =
    "$XDG_CONFIG_HOME/Vantrel.ini (by default ~/.config/Vantrel.ini)";
#endif

QString rememberedGameFolder() {
    return settings().value(kGameFolderKey).toString();
}

void rememberGameFolder(const QString& folder) {
    QSettings stored = settings();
    stored.setValue(kGameFolderKey, folder);
}

} // namespace vantrel::ui
