// The editor's program around its window: the command line, the
// application, and the window's run.
#pragma once

#include "ui/editorapp.h"

namespace vantrel::ui {

// vantrel [GAME_DIR] [FILE]: the editor, started in the game directory, with
// a physics file or a pack to load onto its pages; run does what the
// program does with the window once it is built. The exit status.
int runEditor(int argc, char** argv, const WindowRun& run = runUntilClosed);

} // namespace vantrel::ui
