// vantrel [GAME_DIR]: the editor, started in the game directory.

#include "fileio/filenames.h"
#include "ui/appinfo.h"
#include "ui/editorapp.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <cstring>
#include <optional>

namespace {

using vantrel::ui::kVersion;

constexpr int kUsageError = 2;

const char* const kUsage =
    "Usage: vantrel [GAME_DIR]\n"
    "Edits the car physics that Grand Prix 3 keeps in gp3.exe.\n"
    "\n"
    "GAME_DIR  the game directory, holding gp3.exe (default: the current\n"
    "          directory); the help page VANTRL-help.htm is looked for there\n"
    "          first, then among the files installed with the editor\n"
    "\n"
    "  -h, --help     show this help and exit\n"
    "  -v, --version  show the version and exit\n";

struct CommandLine {
    std::optional<int> exitStatus; // set when the program ends without a window
    QString gameDir;
};

bool isOption(const char* arg, const char* shortName, const char* longName) {
    return std::strcmp(arg, shortName) == 0 || std::strcmp(arg, longName) == 0;
}

// Read before the application object exists, so that --help, --version and
// a bad argument need no display.
CommandLine parseCommandLine(int argc, char** argv) {
    CommandLine line;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (isOption(arg, "-h", "--help")) {
            std::fputs(kUsage, stdout);
            line.exitStatus = 0;
            return line;
        }
        if (isOption(arg, "-v", "--version")) {
            std::printf("vantrel %s\n", qPrintable(kVersion));
            line.exitStatus = 0;
            return line;
        }
        if (arg[0] == '-' || !line.gameDir.isEmpty()) {
            std::fprintf(stderr, "vantrel: unexpected argument '%s'\n%s", arg, kUsage);
            line.exitStatus = kUsageError;
            return line;
        }
        // A name that does not decode to exactly its own bytes would reach
        // the system as another folder.
        if (!vantrel::roundTripsExactly(arg)) {
            std::fprintf(stderr,
                         "vantrel: '%s': the name is not valid in the system's character "
                         "encoding and would reach the system as another folder\n",
                         qPrintable(vantrel::escapedName(arg)));
            line.exitStatus = kUsageError;
            return line;
        }
        line.gameDir = QFile::decodeName(arg);
    }
    if (!line.gameDir.isEmpty() && !QFileInfo(line.gameDir).isDir()) {
        std::fprintf(stderr, "vantrel: '%s' is not a directory\n", qPrintable(line.gameDir));
        line.exitStatus = kUsageError;
    }
    return line;
}

} // namespace

int main(int argc, char** argv) {
    const CommandLine line = parseCommandLine(argc, argv);
    if (line.exitStatus) {
        return *line.exitStatus;
    }
    // The game directory is the current directory of the whole run.
    if (!line.gameDir.isEmpty() && !QDir::setCurrent(line.gameDir)) {
        std::fprintf(stderr, "vantrel: cannot enter '%s'\n", qPrintable(line.gameDir));
        return kUsageError;
    }
    vantrel::ui::CEditorApp app(argc, argv);
    return app.InitInstance();
}
