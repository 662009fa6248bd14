// Texts and settings of the application as a whole.
#pragma once

#include "buildinfo.h"

#include <QString>

namespace vantrel::ui {

// The caption of the main window and of the program's own messages.
inline const QString kAppTitle = QStringLiteral("Vantrel");

// Fixed when the program is built.
inline const QString kVersion = QStringLiteral(VANTREL_VERSION);
inline const QString kContactAddress = QStringLiteral(VANTREL_CONTACT_ADDRESS);

// Looked for in the current directory, the game directory, beside the game
// executable.
inline const QString kHelpFileName = QStringLiteral("VANTRL-help.htm");
// Where an installation keeps the help page, relative to the program's folder.
inline const QString kInstalledHelpDir = QStringLiteral(VANTREL_INSTALLED_HELP_DIR);
// Names the desktop entry and the theme icon of an installation.
inline const QString kAppId = QStringLiteral(VANTREL_APP_ID);

// The system commands of the window menu's own items, the About box's and
// the game folder's; their low four bits are not examined.
inline constexpr unsigned kAboutCommand = 0x0010;
inline constexpr unsigned kChangeGameFolderCommand = 0x0020;
inline constexpr unsigned kSystemCommandMask = 0xFFF0;

} // namespace vantrel::ui
