// vantrel-cli: the editor's file operations from the command line.
#include "cli/commandline.h"

#include <QCoreApplication>

#include <csignal>

int main(int argc, char** argv) {
#ifdef SIGPIPE
    // A closed pipe is a failed write, reported like a full disk, rather than
    // an end without a word after a file was written.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    vantrel::cli::StandardConsole console;
    if (const int refused = vantrel::cli::refuseInexactArguments(console, argc, argv);
        refused != vantrel::cli::kExitOk) {
        return refused;
    }
    QCoreApplication app(argc, argv);
    return vantrel::cli::finishOutput(
        console, vantrel::cli::runCommandLine(console, QCoreApplication::arguments().mid(1)));
}
