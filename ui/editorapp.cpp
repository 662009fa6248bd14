#include "ui/editorapp.h"

#include "ui/appinfo.h"
#include "ui/editordlg.h"
#include "ui/screenscale.h"
#include "ui/screenshots.h"
#include "ui/winefont.h"

namespace vantrel::ui {

CEditorApp::CEditorApp(int& argc, char** argv)
    : QApplication(argc, argv) {
    setApplicationName(kAppTitle);
    setApplicationVersion(kVersion);
    setDesktopFileName(kAppId);
    keepScaleFromChildProcesses();
    chooseFaceForWine();
}

int CEditorApp::InitInstance(bool gameDirGiven, const QString& fileToLoad) {
    CEditorDlg window(nullptr,
                      gameDirGiven ? CEditorDlg::StartedIn::GivenGameDir
                                   : CEditorDlg::StartedIn::WorkingFolder,
                      fileToLoad);
    if (screenshotsRequested()) {
        return takeScreenshots(window);
    }
    window.exec();
    // Closing the window, in any way, ends the run; nothing is asked.
    return 0;
}

} // namespace vantrel::ui
