// The icon and the About picture, built into the program.
#pragma once

namespace vantrel::ui {

// Makes the built-in resources available; calling it again does no harm.
void initResources();

} // namespace vantrel::ui
