// How large the main window is drawn on a screen of high resolution.

#pragma once

#include <QSize>

#include <optional>

namespace vantrel::ui {

// The room the main window takes at 96 dpi, its frame included: about
// 600 x 490 under Wine (DejaVu Sans), with some to spare for a taller face
// such as Windows' own and a larger frame.
inline constexpr QSize kWindowRoomAt96{640, 600};

// The scale where the window, drawn at the screen's own resolution, would not
// fit the screen's work area: whole device pixels to a logical one, so that
// no line of a frame falls between two pixels, and the resolution that text
// and the style's sizes are reckoned at, so that together they give the
// largest size that fits.
struct ReducedScale {
    int devicePixelsPerPixel = 1;
    int fontDpi = 96;
    bool operator==(const ReducedScale&) const = default;
};

// For a screen of dpi dots per inch whose work area is workArea device
// pixels: nothing where the window fits at the screen's own resolution (Qt
// then scales by a whole factor, see chooseScaleForScreen), else the largest
// scale at which kWindowRoomAt96 fits, never below that of 96 dpi.
std::optional<ReducedScale> reducedScaleFor(int dpi, QSize workArea);

// On Windows, before the application object exists: Qt scales by whole
// factors, rounded down unless the screen's factor is at most a quarter
// short of the next (so 125 % and 150 % draw at 1 with text at its true
// size, and no border is cut between pixels), and where the window would not
// fit the work area of the screen it opens on, by the reduced scale. A scale
// the user asked Qt for (QT_SCALE_FACTOR and the like) is left alone.
// Elsewhere it does nothing.
void chooseScaleForScreen();

// Once the application exists, which has read them: the settings the
// reduced scale gave Qt are taken out of the environment again, so that a
// program the editor starts (the browser for the help page, the mail
// program) does not inherit them.
void keepScaleFromChildProcesses();

} // namespace vantrel::ui
