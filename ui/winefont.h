// The font engine of Qt's Windows platform when the program runs under Wine.

#pragma once

namespace vantrel::ui {

// True for a Windows build running under Wine, whose ntdll exports
// wine_get_version; false on Windows itself and on every other system.
bool runsUnderWine();

// Under Wine, Qt's own font engines on Windows (DirectWrite, GDI) draw no
// text into edits and grey push-button captions, while its FreeType engine
// draws them. Asks Qt's Windows platform for FreeType there, unless the user
// named a platform: with -platform (platformArgumentGiven) or in
// QT_QPA_PLATFORM. Called before the application object exists.
void chooseFontEngineForWine(bool platformArgumentGiven);

} // namespace vantrel::ui
