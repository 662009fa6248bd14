// The application: one main window, whose run is the whole life of the
// process.
#pragma once

#include <QApplication>

namespace vantrel::ui {

class CEditorApp : public QApplication {
    Q_OBJECT

public:
    CEditorApp(int& argc, char** argv);

    // Builds the main window in the current directory and runs it; the exit
    // status of the process. gameDirGiven: the directory was named on the
    // command line, so the editor never asks for another. fileToLoad: an
    // absolute path loaded onto the pages once the game is read; empty for
    // none.
    int InitInstance(bool gameDirGiven = false, const QString& fileToLoad = {});
};

} // namespace vantrel::ui
