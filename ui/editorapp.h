// The application: one main window, whose run is the whole life of the
// process.
#pragma once

#include <QApplication>

#include <functional>

namespace vantrel::ui {

class CEditorDlg;

// What the program does with its window once it is built; the exit status.
using WindowRun = std::function<int(CEditorDlg&)>;

// Runs the window until it is closed, in any way; nothing is asked.
int runUntilClosed(CEditorDlg& window);

class CEditorApp : public QApplication {
    Q_OBJECT

public:
    CEditorApp(int& argc, char** argv);

    // Builds the main window in the current directory and runs it as run
    // does; the exit status of the process. gameDirGiven: the directory was
    // named on the command line, so the editor never asks for another.
    // fileToLoad: an absolute path loaded onto the pages once the game is
    // read; empty for none.
    int InitInstance(bool gameDirGiven = false, const QString& fileToLoad = {},
                     const WindowRun& run = runUntilClosed);
};

} // namespace vantrel::ui
