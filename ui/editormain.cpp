#include "ui/editormain.h"

#include "fileio/filenames.h"
#include "packfile/storedvalues.h"
#include "ui/appinfo.h"
#include "ui/gamefolder.h"
#include "ui/screenscale.h"
#include "ui/textdlg.h"
#include "ui/winefont.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
#endif

namespace {

using vantrel::ui::kVersion;

constexpr int kUsageError = 2;

// Where the installed help page lies, from the program's folder.
std::string installedHelpPage() {
    const std::string dir = VANTREL_INSTALLED_HELP_DIR;
    return "BINDIR/" + (dir == "." ? std::string() : dir + "/") + "VANTRL-help.htm";
}

// The places of the help page and of the settings file are facts kept elsewhere.
std::string usage() {
    return std::string(
               "Usage: vantrel [GAME_DIR] [FILE]\n"
               "Edits the car physics that Grand Prix 3 keeps in gp3.exe.\n"
               "\n"
               "GAME_DIR  the game directory, holding gp3.exe (default: the current\n"
               "          directory); the help page VANTRL-help.htm is looked for there\n"
               "          first, then among the files installed with the editor\n"
               "FILE      a physics file (.qvp) or a pack (.json), loaded onto the pages\n"
               "          as Load loads it once the game's values are read; nothing is\n"
               "          written (a double click on a physics file starts this)\n"
               "\n"
               "GAME_DIR, FILE, and the current directory unless GAME_DIR is an absolute\n"
               "path, must have names that are valid in the system's character encoding:\n"
               "any other name would reach the system as another folder's, and is\n"
               "refused. So is an argument that is neither a folder nor a physics file or\n"
               "pack.\n"
               "\n"
               "  -h, --help     show this help and exit\n"
               "  -v, --version  show the version and exit\n"
               "\n"
               "Qt's own options are taken as well, such as -platform NAME[:OPTIONS],\n"
               "-style STYLE, -stylesheet FILE, -reverse and -widgetcount.\n"
               "\n"
               "Game folder: Started without GAME_DIR in a folder that holds no gp3.exe\n"
               "(in any case of letters), as from a desktop menu or by a double click,\n"
               "the editor opens the game folder it remembers, at once, as long as that\n"
               "holds gp3.exe; started on a FILE, it tries the file's own folder next.\n"
               "Where neither holds gp3.exe, it says that gp3.exe was not found, then\n"
               "asks where Grand Prix 3 is: the folder chosen, which must hold gp3.exe,\n"
               "is the game directory of the run and is remembered (the question opens\n"
               "there the next time; the first time, in the home folder). Cancel leaves\n"
               "every value at 0. A start with GAME_DIR, or in a folder that holds\n"
               "gp3.exe, never asks. \"Change Game Folder...\", beside the About item in\n"
               "the window's context menu (on Windows, in its system menu), asks at any\n"
               "time and imports from the folder chosen. The window's title names the\n"
               "game folder unless the editor was started in it.\n"
               "\n"
               "Another executable: A gp3.exe whose second copy of the mass, or whose two\n"
               "rev values scaled from Max RPM, disagree with the values they copy does\n"
               "not look like the game's executable (it may be another program, or\n"
               "another version of the game): the editor says so when it reads it,\n"
               "naming what differs, shows the values as read, and Update asks \"Write\n"
               "into it anyway?\" (default No) before writing.\n"
               "\n"
               "Buttons:\n"
               "  Import from gp3.exe  read the values of gp3.exe again, without asking;\n"
               "                       edits are replaced\n"
               "  Update gp3.exe       write the values into gp3.exe, after a confirmation\n"
               "  Save (Ctrl+S)        save the values to a physics file (.qvp), or to a\n"
               "                       pack under a name ending in .json; the file\n"
               "                       dialog asks before it replaces a file\n"
               "  Load (Ctrl+O)        load a physics file or a pack onto the pages; the\n"
               "                       file dialog takes only a file that exists; a\n"
               "                       physics file dropped on the window is loaded too\n"
               "  Defaults             put the factory values onto the pages\n"
               "  Help (F1)            open the help page in the browser; where there is\n"
               "                       none, a message says so\n"
               "  Cancel (Esc)         end the editor at once, without asking\n"
               "\n"
               "Keys:\n"
               "  Esc        end the editor at once and without asking, as Cancel and the\n"
               "             window's close box do: values neither written into gp3.exe\n"
               "             nor saved to a physics file are lost\n"
               "  Enter      press the button that has the keyboard focus, if any; Enter\n"
               "             never closes the window\n"
               "  Tab        leave an edit, which brings the values computed from it up to\n"
               "             date (as a click elsewhere does); an edit left for a menu or\n"
               "             for another window computes nothing\n"
               "  Ctrl+S, Ctrl+O, F1\n"
               "             Save, Load and Help\n"
               "\n"
               "Packs: A pack is the JSON text of a set of values, as vantrel-cli export\n"
               "writes it and vantrel-cli apply reads it. Save writes all 26 stored\n"
               "values into it; Load takes the values a pack names, bit for bit, and\n"
               "leaves the others on the pages as they are.\n"
               "\n"
               "Safety copy: Before its first update of a gp3.exe, the editor (like\n"
               "vantrel-cli apply and set) copies it beside itself to\n"
               "gp3.exe.vantrel-original (GP3.EXE.vantrel-original beside GP3.EXE), and\n"
               "the message after that update names it; after a first update that made\n"
               "the copy and then failed, the next one that succeeds names it. Later\n"
               "updates leave the copy alone. The copy is found whatever the case of the\n"
               "letters of either name; two whose names differ only in case and whose\n"
               "bytes differ stop the update and the restore. \"Restore gp3.exe from Its\n"
               "Safety Copy...\", beside About in the window's menu (a right click in the\n"
               "window; the system menu on Windows), asks, puts the copy back and reads\n"
               "the restored gp3.exe onto the pages; \"vantrel-cli restore gp3.exe\", or\n"
               "copying the copy back over gp3.exe, does the same. A copy held by another\n"
               "program is to be let go (close that program), never moved away.\n"
               "\n"
               "Refused writes: one refused because this user may not write the folder\n"
               "(a game under Program Files on Windows) says to start Vantrel as\n"
               "administrator or to keep the game in a folder of its own; a game folder\n"
               "removed while the editor is open is named as gone.\n"
               "\n"
               "Files:\n"
               "  GAME_DIR/gp3.exe  the game's executable, read and written (found in any\n"
               "                    case of letters, such as GP3.EXE)\n"
               "  GAME_DIR/gp3.exe.vantrel-original\n"
               "                    the safety copy\n"
               "  GAME_DIR/VANTRL-help.htm\n"
               "                    the help page, looked for first\n"
               "  ") +
           installedHelpPage() +
           "\n"
           "                    the help page otherwise, installed with the editor\n"
           "                    (BINDIR: the folder of the vantrel program)\n"
           "  " +
           vantrel::ui::kSettingsPlaceHelp +
           "\n"
           "                    the game folder last chosen, the editor's only setting\n";
}

// The options Qt documents for every program (QGuiApplication, QApplication)
// and those its X11 platform adds, without the leading '-'; Qt also takes
// each with "--". They are known here only so that --help, --version and a
// bad argument are answered before the application, and with it a display,
// exists; once it does, Qt has taken the ones it uses and what it leaves is
// refused.
constexpr std::array<std::string_view, 16> kQtOptionsWithValue = {"platform",
                                                                  "platformpluginpath",
                                                                  "platformtheme",
                                                                  "plugin",
                                                                  "qwindowgeometry",
                                                                  "geometry",
                                                                  "qwindowicon",
                                                                  "icon",
                                                                  "qwindowtitle",
                                                                  "title",
                                                                  "session",
                                                                  "style",
                                                                  "stylesheet",
                                                                  "display",
                                                                  "name",
                                                                  "visual"};
constexpr std::array<std::string_view, 5> kQtFlags = {"reverse", "widgetcount", "testability",
                                                      "nograb", "dograb"};
// Spelled with their value: -style=fusion, -qmljsdebugger=port:1234.
constexpr std::array<std::string_view, 3> kQtOptionsWithAttachedValue = {
    "style=", "stylesheet=", "qmljsdebugger="};

struct CommandLine {
    std::optional<int> exitStatus; // set when the program ends without a window
    QString gameDir;
    QString fileToLoad; // absolute, from the folder the editor was started in
    bool platformGiven = false;
};

bool isOption(const char* arg, const char* shortName, const char* longName) {
    return std::strcmp(arg, shortName) == 0 || std::strcmp(arg, longName) == 0;
}

// Windows programs answer /? with their help.
bool isHelpOption(const char* arg) {
#ifdef Q_OS_WIN
    if (std::strcmp(arg, "/?") == 0) {
        return true;
    }
#endif
    return isOption(arg, "-h", "--help");
}

// A file the editor loads as Load does: an existing physics file or pack.
bool isFileToLoad(const QFileInfo& file) {
    return file.isFile() && vantrel::fileKindOf(file.filePath()) != vantrel::FileKind::GameExe;
}

// The name of a Qt-style option without its dashes ("-style", "--style").
std::string_view qtOptionName(const char* arg) {
    std::string_view name(arg);
    name.remove_prefix(name.rfind("--", 0) == 0 ? 2 : 1);
    return name;
}

template <std::size_t N>
bool contains(const std::array<std::string_view, N>& names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

bool hasAttachedValue(std::string_view name) {
    return std::any_of(kQtOptionsWithAttachedValue.begin(), kQtOptionsWithAttachedValue.end(),
                       [name](std::string_view prefix) { return name.rfind(prefix, 0) == 0; });
}

enum class Stream { Output, Error };

#ifdef Q_OS_WIN
// True when the stream leads to a file or a pipe that someone reads. A GUI
// program started from Explorer or a console has no standard streams.
bool leadsSomewhere(std::FILE* stream) {
    const int fd = _fileno(stream);
    if (fd < 0) {
        return false;
    }
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    return handle != INVALID_HANDLE_VALUE && handle != nullptr &&
           GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

// The console the program was started from, if any: the text appears there
// too, after the prompt that the console shows at once for a GUI program.
void writeToParentConsole(const QString& text) {
    if (!AttachConsole(ATTACH_PARENT_PROCESS)) {
        return;
    }
    const HANDLE console =
        CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    if (console != INVALID_HANDLE_VALUE) {
        DWORD written = 0;
        WriteConsoleW(console, text.utf16(), static_cast<DWORD>(text.size()), &written, nullptr);
        CloseHandle(console);
    }
    FreeConsole();
}
#endif

#ifdef Q_OS_WIN
// The text in a window of its own: the help is taller than many screens,
// and a message box would put its OK button off the screen. Before the
// application exists, one is made for the window alone.
void showInTextWindow(const QString& text) {
    if (QApplication::instance()) {
        vantrel::ui::TextDlg(text).exec();
        return;
    }
    vantrel::ui::chooseFontEngineForWine(false);
    vantrel::ui::chooseScaleForScreen();
    int argc = 1;
    char name[] = "vantrel";
    char* argv[] = {name, nullptr};
    const QApplication app(argc, argv);
    vantrel::ui::keepScaleFromChildProcesses();
    vantrel::ui::chooseFaceForWine();
    vantrel::ui::TextDlg(text).exec();
}
#endif

// What the program tells before or instead of its window. On Windows it is
// a GUI program, whose standard streams nobody sees unless they were
// redirected: there the text is shown in a window, and on the console it
// was started from.
void tellUser(Stream stream, const QString& text) {
    std::FILE* file = stream == Stream::Output ? stdout : stderr;
#ifdef Q_OS_WIN
    if (!leadsSomewhere(file)) {
        writeToParentConsole(text);
        showInTextWindow(text);
        return;
    }
#endif
    std::fputs(text.toLocal8Bit().constData(), file);
    std::fflush(file);
}

// A name that does not decode to exactly its own bytes would reach the
// system as another folder; what says which folder it is, before the name.
int refuseInexactFolder(const char* what, const QByteArray& name) {
    tellUser(Stream::Error,
             QStringLiteral("vantrel: %1'%2': the name is not valid in the system's character "
                            "encoding and would reach the system as another folder\n")
                 .arg(QString::fromUtf8(what), vantrel::escapedName(name)));
    return kUsageError;
}

int refuseArgument(const QString& arg) {
    tellUser(Stream::Error,
             QStringLiteral("vantrel: '%1' is neither a folder nor a physics file (.qvp) or pack "
                            "(.json)\nThe editor takes a game folder, a file to load, or both; "
                            "see 'vantrel --help'.\n")
                 .arg(arg));
    return kUsageError;
}

int usageError(const QString& arg) {
    tellUser(Stream::Error, QStringLiteral("vantrel: unexpected argument '%1'\n%2")
                                .arg(arg, QString::fromStdString(usage())));
    return kUsageError;
}

// Windows reads a backslash before a quote as a quote of the text: a
// shortcut's "C:\Games\GP3\" arrives as C:\Games\GP3". No Windows name
// holds a quote, so the folder without it is meant.
QString withoutStrayQuote(const QString& gameDir) {
#ifdef Q_OS_WIN
    if (gameDir.endsWith(QLatin1Char('"')) && QFileInfo(gameDir.chopped(1)).isDir()) {
        return gameDir.chopped(1);
    }
#endif
    return gameDir;
}

// Read before the application object exists, so that --help, --version and
// a bad argument need no display.
CommandLine parseCommandLine(int argc, char** argv) {
    CommandLine line;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (isHelpOption(arg)) {
            tellUser(Stream::Output, QString::fromStdString(usage()));
            line.exitStatus = 0;
            return line;
        }
        if (isOption(arg, "-v", "--version")) {
            tellUser(Stream::Output, QStringLiteral("vantrel %1\n").arg(kVersion));
            line.exitStatus = 0;
            return line;
        }
        if (arg[0] == '-') {
            const std::string_view name = qtOptionName(arg);
            if (contains(kQtOptionsWithValue, name) && i + 1 < argc) {
                line.platformGiven = line.platformGiven || name == "platform";
                ++i;
            } else if (!contains(kQtFlags, name) && !hasAttachedValue(name)) {
                line.exitStatus = usageError(QString::fromLocal8Bit(arg));
                return line;
            }
            continue;
        }
        if (!vantrel::roundTripsExactly(arg)) {
            line.exitStatus = refuseInexactFolder("", arg);
            return line;
        }
        const QString name = withoutStrayQuote(QFile::decodeName(arg));
        const QFileInfo named(name);
        if (!named.isDir() && !isFileToLoad(named)) {
            line.exitStatus = refuseArgument(name);
            return line;
        }
        QString& taken = named.isDir() ? line.gameDir : line.fileToLoad;
        if (!taken.isEmpty()) {
            line.exitStatus = usageError(QString::fromLocal8Bit(arg));
            return line;
        }
        taken = named.isDir() ? name : named.absoluteFilePath();
    }
    // The game directory is found from the current one unless it is given
    // whole; gp3.exe is opened by the absolute path made from it.
    if (line.gameDir.isEmpty() || QDir::isRelativePath(line.gameDir)) {
        if (const QByteArray folder = vantrel::inexactWorkingFolder(); !folder.isEmpty()) {
            line.exitStatus = refuseInexactFolder("the current directory ", folder);
            return line;
        }
    }
    return line;
}

// An option Qt left in the arguments is none of this platform's.
std::optional<int> refuseWhatQtLeft(const QStringList& arguments) {
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (arguments[i].startsWith(QLatin1Char('-'))) {
            return usageError(arguments[i]);
        }
    }
    return std::nullopt;
}

} // namespace

namespace vantrel::ui {

int runEditor(int argc, char** argv, const WindowRun& run) {
    const CommandLine line = parseCommandLine(argc, argv);
    if (line.exitStatus) {
        return *line.exitStatus;
    }
    chooseFontEngineForWine(line.platformGiven);
    chooseScaleForScreen();
    CEditorApp app(argc, argv);
    if (const std::optional<int> status = refuseWhatQtLeft(app.arguments())) {
        return *status;
    }
    // The game directory is the current directory of the whole run; a
    // file named in Qt's options is still found from where it was started.
    if (!line.gameDir.isEmpty() && !QDir::setCurrent(line.gameDir)) {
        tellUser(Stream::Error, QStringLiteral("vantrel: cannot enter '%1'\n").arg(line.gameDir));
        return kUsageError;
    }
    return app.InitInstance(!line.gameDir.isEmpty(), line.fileToLoad, run);
}

} // namespace vantrel::ui
