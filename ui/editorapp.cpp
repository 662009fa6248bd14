/*
 * Sets up the application's identity, then builds the main window and hands it to a run function
 * whose result becomes the exit status.
 */
#include "ui/editorapp.h"

#include "ui/appinfo.h"
#include "ui/editordlg.h"
#include "ui/screenscale.h"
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

int runUntilClosed(CEditorDlg& window) {
    window.exec();
    // The dialog's own result is dropped, so rejecting it also gives 0.
    return 0;
}

int CEditorApp::InitInstance(bool gameDirGiven, const QString& fileToLoad, const WindowRun& run) {
    // A local: run must not keep the reference after it returns.
    CEditorDlg window(nullptr,
                      gameDirGiven ? CEditorDlg::StartedIn::GivenGameDir
                                   : CEditorDlg::StartedIn::WorkingFolder,
                      fileToLoad);
    return run(window);
}

} // namespace vantrel::ui
