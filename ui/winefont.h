// The font engine of Qt's Windows platform when the program runs under Wine.

#pragma once

#include <QString>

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

// Qt's FreeType font list under Wine holds only the fonts registered with a
// file (there, the system's fontconfig fonts): the face Wine gives the
// dialog font ("MS Shell Dlg", Tahoma) is not among them, the default face
// does not resolve, and Qt would take the family that sorts first, often a
// serif book face. Under Wine this makes the application's font the face
// GDI draws the dialog font with, loaded into Qt from GDI's own font file:
// the face Wine substitutes for it (Tahoma), or where Wine has none, the
// one fontconfig matches for it, the system's sans-serif face. Returns the
// face chosen; elsewhere, and when Qt can load neither, it changes nothing
// and returns an empty string. Called once the application exists.
QString chooseFaceForWine();

} // namespace vantrel::ui
