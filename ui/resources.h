// The icon and the About picture, built into the program.
#pragma once

class QIcon;
class QPixmap;
class QSize;
class QString;

namespace vantrel::ui {

// Makes the built-in resources available; calling it again does no harm.
void initResources();

// The built-in pictures are PNGs and are read as such. Reading one with its
// format left to detection loads every image plugin Qt has, and Qt Svg and
// libjpeg with them. The size comes from the file's header alone, and is
// invalid for a file that is not a PNG.
QSize pngSize(const QString& path);
QPixmap readPng(const QString& path);

// The icon the desktop's icon theme has under the name, builtIn where it has
// none. Nothing is read where the theme in use is hicolor, the fallback of
// every theme: there the editor's name stands only for the pictures its
// package installs, the ones built in, and reading the theme's index would
// cost a mebibyte and change nothing on the screen.
QIcon themeIcon(const QString& name, const QIcon& builtIn);

} // namespace vantrel::ui
