// A hook for the documentation: with VANTREL_SCREENSHOT_DIR set, the editor
// saves a picture of each page there instead of running.
#pragma once

namespace vantrel::ui {

class CEditorDlg;

bool screenshotsRequested();

// Shows every page in turn and saves screenshot-<page>.png, the text of
// every edit as screenshot-values.txt (one "name text" a line), then the
// About box as screenshot-aboutbox.png; the exit status.
int takeScreenshots(CEditorDlg& window);

} // namespace vantrel::ui
