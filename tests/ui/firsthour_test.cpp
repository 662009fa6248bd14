// The ways into the game a new user meets: started where there is no
// gp3.exe (from a desktop menu, by a double click) the editor opens the
// game remembered, or asks where the game is and remembers it; started on a
// physics file or a pack it loads the file onto the game; Change Game
// Folder opens another game; a gp3.exe unlike the game is named as such
// before anything is written into it; the first update says what it kept.

#include "support/editor_support.h"
#include "support/own_home.h"
#include "support/synthetic_exe.h"

#include "gamefile/gameexe.h"
#include "physfile/physfile.h"
#include "ui/appinfo.h"
#include "ui/gamefolder.h"
#include "ui/winefont.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <utility>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

using namespace vantrel;
using namespace vantrel::test;

namespace {

// Compared whole, so the blank before the first line break and the line break at the end count
// too.
const QString kNotFound =
    QStringLiteral("GP3.exe not found. \nThis app must be run from your Grand Prix 3 directory.\n");
const QString kWhereIsTheGame = QStringLiteral("Where is Grand Prix 3?");
// The message of an import. The two numbers are the values exeWithHexEditedMassCopy leaves in the
// file: 605 in one copy, 1.2e-244 in the other.
const QString kUnlikeMass =
    QStringLiteral("gp3.exe does not look like the Grand Prix 3 executable this editor knows: its "
                   "two copies of the mass differ (605 and 1.2e-244). Its values are shown as "
                   "read; Update will ask before writing.");
// The question of an update: the same finding as in kUnlikeMass, but ending in a choice.
const QString kWriteAnyway =
    QStringLiteral("gp3.exe does not look like the Grand Prix 3 executable this editor knows: its "
                   "two copies of the mass differ (605 and 1.2e-244).\n\nWrite into it anyway?");
// Expected in the informative text of the Done message, not in its main text, so messageTexts()
// does not show it.
const QString kKeptNote = QStringLiteral(
    "gp3.exe as it was before this first update is kept beside it as gp3.exe.vantrel-original. "
    "To undo the update, run \"vantrel-cli restore gp3.exe\" in the game folder, or copy "
    "gp3.exe.vantrel-original back over gp3.exe.");

// Byte offset in gp3.exe of one of the two copies of the mass. It is the one the page does not
// show: with this copy changed, the edit still reads 605.
constexpr qint64 kMassCopyAt = 1241736;

// The tests declare it before the editor, so the editor is destroyed first and its platform and
// folder outlive it.
struct Game {
    FakePlatform platform;
    GameDir dir; // the folder the editor starts in
};

// A folder elsewhere that holds a game.
struct OtherFolder {
    // QTemporaryDir deletes the folder when it is destroyed; the test of a remembered folder that
    // is gone depends on that.
    QTemporaryDir dir;
    // Absolute and with forward slashes, the form the tests expect in folder requests and in the
    // remembered folder. Titles and messages show native separators, so expectations for those
    // convert it first.
    QString path() const { return QDir(dir.path()).absolutePath(); }
    QString file(const QString& name) const { return dir.filePath(name); }
};

// An image in memory holding the factory values; there is no gp3.exe on disk until a test calls
// writeTo.
SyntheticExe factoryExe() {
    SyntheticExe exe;
    exe.putStoredValues(factorySet().records());
    return exe;
}

// Changes one copy of the mass and leaves the other at 605, so the two disagree as kUnlikeMass and
// kWriteAnyway spell out.
SyntheticExe exeWithHexEditedMassCopy() {
    SyntheticExe exe = factoryExe();
    exe.putDouble(kMassCopyAt, 1.2e-244);
    return exe;
}

// Files, the remembered folder and the platform's queued answers must be in place before this
// call: when it returns, the start-up import and its questions are over. An empty fileToLoad means
// that no file was named.
std::unique_ptr<ui::CEditorDlg> startEditorIn(ui::CEditorDlg::StartedIn startedIn,
                                              const QString& fileToLoad = {}) {
    auto editor = std::make_unique<ui::CEditorDlg>(nullptr, startedIn, fileToLoad);
    editor->show();
    return editor;
}

// The window's title while this folder is the game folder, and the editor
// was not started in it.
QString titleNaming(const QString& folder) {
    return QStringLiteral("Vantrel - ") + QDir::toNativeSeparators(folder);
}

// A game whose Max RPM is not the factory value, so that its import shows.
SyntheticExe gameAt15000Rpm() {
    // The other fields keep their factory values, such as the mass of 605. The factory Max RPM is
    // 16600, so 15000 on a page can only have come from this game.
    SyntheticExe exe = factoryExe();
    exe.putDouble(1241544, 15000); // Max RPM, with its copies
    return exe;
}

// Where the game of a start on a file comes from.
enum class GameFrom { GivenGameDir, Remembered, FileFolder, Question };

// The names in a folder and what each holds.
QMap<QString, QByteArray> contentsOf(const QString& folder) {
    QMap<QString, QByteArray> contents;
    // Hidden files are listed too, so one left behind by a start would show. Comparing two such
    // maps finds files added, removed or changed; subfolders are not looked into.
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden)) {
        contents.insert(name, readAll(QDir(folder).filePath(name)));
    }
    return contents;
}

// As a user chooses the item: from the system menu on Windows itself, from
// the context menu where a window manager owns the system menu.
void chooseChangeGameFolder(ui::CEditorDlg& editor) {
#ifdef Q_OS_WIN
    if (!ui::runsUnderWine()) {
        // SendMessageW returns only after the window has handled the command, so the folder dialog
        // is over when the caller goes on. Under Wine the code falls through to the context menu
        // below.
        SendMessageW(reinterpret_cast<HWND>(editor.winId()), WM_SYSCOMMAND,
                     ui::kChangeGameFolderCommand, 0);
        return;
    }
#endif
    // Checks that the menu offered the item, so a missing entry is reported here as well as by the
    // comparisons that follow.
    QVERIFY(chooseFromContextMenu(editor, QStringLiteral("Change &Game Folder..."))
                .contains(QStringLiteral("Change &Game Folder...")));
}

} // namespace

class FirstHourTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this after each test function and each data row, after a failed check too, so
    // a wait left over from one does not reach the next.
    void cleanup() { cancelModalWaits(); }
    void folderChosenIsImportedAndRemembered();
    void folderDialogCancelledLeavesZeros();
    void rememberedFolderThatLostItsGameAsksAgain();
    void folderDialogOpensAtHomeWhenTheRememberedFolderIsGone();
    void folderDialogIsNeverShownWhereTheGameIs_data();
    void folderDialogIsNeverShownWhereTheGameIs();
    void fileNamedAtStartIsLoadedOntoTheGame_data();
    void fileNamedAtStartIsLoadedOntoTheGame();
    void fileNamedAtStartThatIsRefusedSaysSo();
    void changeGameFolderImportsTheFolderChosen();
    void changeGameFolderCancelledChangesNothing();
    void unlikeExeIsNamedOnEveryImport();
    void unlikeExeOfAnotherLayoutNamesBothCopies();
    void updateOfAnUnlikeExeAsksFirst_data();
    void updateOfAnUnlikeExeAsksFirst();
    void doneSaysWhatTheFirstUpdateKept();
};

void FirstHourTest::folderChosenIsImportedAndRemembered() {
    Game game;
    OtherFolder empty;
    OtherFolder gp3;
    // Upper case in the name, where other tests write gp3.exe: the game has to be found under
    // either spelling.
    QVERIFY(gameAt15000Rpm().writeTo(gp3.file(QStringLiteral("GP3.EXE"))));
    const QString help = gp3.file(ui::kHelpFileName);
    QVERIFY(writeAll(help, "<html></html>"));
    // Handed out in order, one for each folder dialog. The empty folder is refused with a message
    // and the question comes again; the second folder holds the game and ends the asking.
    game.platform.folderNames = {empty.path(), gp3.path()};
    auto editor = startEditor();
    QCOMPARE(
        game.platform.messageTexts(),
        (QStringList{kNotFound, QDir::toNativeSeparators(empty.path()) +
                                    QStringLiteral(" holds no gp3.exe.\nChoose the folder of Grand "
                                                   "Prix 3, the one that holds gp3.exe.")}));
    QCOMPARE(game.platform.folderRequests.size(), 2);
    QCOMPARE(game.platform.folderRequests[0].title, kWhereIsTheGame);
    // Nothing is remembered yet, so the first dialog opens at home; the second opens at the folder
    // just refused.
    QCOMPARE(game.platform.folderRequests[0].folder, QDir::homePath());
    QCOMPARE(game.platform.folderRequests[1].folder, empty.path());
    // Compared as QFileInfo, so the test asks for the same file and not for the same spelling of
    // its path.
    QCOMPARE(QFileInfo(editor->exePath()), QFileInfo(gp3.file(QStringLiteral("GP3.EXE"))));
    QCOMPARE(QFileInfo(editor->helpPath()), QFileInfo(help));
    QCOMPARE(textOf(*editor, FieldId::maxRpm), QStringLiteral("15000"));
    QCOMPARE(textOf(*editor, FieldId::mass), QStringLiteral("605"));
    QCOMPARE(ui::rememberedGameFolder(), gp3.path());
    QCOMPARE(editor->windowTitle(), titleNaming(gp3.path()));
    // Ends the first editor, so that what the next one knows of the game can come only from what
    // was remembered.
    editor.reset();

    // The next start where there is no game, as from the menu, opens the
    // game remembered at once: no message, no question.
    QDir::setCurrent(game.dir.path({}));
    game.platform.messages.clear();
    auto next = startEditor();
    QCOMPARE(game.platform.messageTexts(), QStringList());
    // The requests were not cleared along with the messages, so a count still at 2 means that no
    // new dialog opened.
    QCOMPARE(game.platform.folderRequests.size(), 2);
    QCOMPARE(QFileInfo(next->exePath()), QFileInfo(gp3.file(QStringLiteral("GP3.EXE"))));
    QCOMPARE(QFileInfo(next->helpPath()), QFileInfo(help));
    QCOMPARE(textOf(*next, FieldId::maxRpm), QStringLiteral("15000"));
    QCOMPARE(next->windowTitle(), titleNaming(gp3.path()));
}

// The folder remembered is still there, but the game is not: the message
// and the question as on a first start, opening at that folder.
void FirstHourTest::rememberedFolderThatLostItsGameAsksAgain() {
    Game game;
    OtherFolder emptied;
    ui::rememberGameFolder(emptied.path());
    // No folder is queued on the platform, so the dialog ends as if cancelled: no game is open and
    // the values stay at zero.
    auto editor = startEditor();
    QCOMPARE(game.platform.messageTexts(), QStringList{kNotFound});
    QCOMPARE(game.platform.folderRequests.size(), 1);
    QCOMPARE(game.platform.folderRequests[0].title, kWhereIsTheGame);
    QCOMPARE(game.platform.folderRequests[0].folder, emptied.path());
    QVERIFY(editor->exePath().isEmpty());
    QCOMPARE(textOf(*editor, FieldId::maxRpm), QStringLiteral("0"));
    QCOMPARE(editor->windowTitle(), QStringLiteral("Vantrel"));
    // Cancelling does not forget the folder, even though it holds no game now.
    QCOMPARE(ui::rememberedGameFolder(), emptied.path());
}

void FirstHourTest::folderDialogCancelledLeavesZeros() {
    Game game;
    auto editor = startEditor();
    QCOMPARE(game.platform.messageTexts(), QStringList{kNotFound});
    QCOMPARE(game.platform.folderRequests.size(), 1);
    QVERIFY(editor->exePath().isEmpty());
    // With no game read, every field of the table has to show 0.
    for (const FieldInfo& field : kFields) {
        QCOMPARE(textOf(*editor, field.id), QStringLiteral("0"));
    }
    QVERIFY(ui::rememberedGameFolder().isEmpty());
    // Import without a game repeats the message but does not ask for the folder again, so the
    // count of requests stays at 1.
    click(*editor, ui::CEditorDlg::kImportId);
    QCOMPARE(game.platform.messageTexts(), (QStringList{kNotFound, kNotFound}));
    QCOMPARE(game.platform.folderRequests.size(), 1);
}

void FirstHourTest::folderDialogOpensAtHomeWhenTheRememberedFolderIsGone() {
    Game game;
    {
        // The inner block ends the life of the temporary folder, which deletes it from disk before
        // the editor starts, while its path stays remembered.
        OtherFolder gone;
        ui::rememberGameFolder(gone.path());
    }
    auto editor = startEditor();
    QCOMPARE(game.platform.folderRequests.size(), 1);
    QCOMPARE(game.platform.folderRequests[0].folder, QDir::homePath());
}

void FirstHourTest::folderDialogIsNeverShownWhereTheGameIs_data() {
    QTest::addColumn<QString>("exeName"); // empty: none
    QTest::addColumn<bool>("gameDirGiven");
    QTest::newRow("gp3.exe in the working folder") << "gp3.exe" << false;
    QTest::newRow("GP3.EXE in the working folder") << "GP3.EXE" << false;
    QTest::newRow("a game directory given") << "gp3.exe" << true;
    // A directory named by the user is taken at its word: the missing gp3.exe is reported, but no
    // other folder is asked for.
    QTest::newRow("a game directory given without gp3.exe") << "" << true;
}

void FirstHourTest::folderDialogIsNeverShownWhereTheGameIs() {
    QFETCH(QString, exeName);
    QFETCH(bool, gameDirGiven);
    Game game;
    if (!exeName.isEmpty()) {
        QVERIFY(factoryExe().writeTo(game.dir.path(exeName)));
    }
    auto editor = startEditorIn(gameDirGiven ? ui::CEditorDlg::StartedIn::GivenGameDir
                                             : ui::CEditorDlg::StartedIn::WorkingFolder);
    QVERIFY(game.platform.folderRequests.isEmpty());
    QCOMPARE(game.platform.messageTexts(),
             exeName.isEmpty() ? QStringList{kNotFound} : QStringList{});
    // A game found without asking is not remembered; that is kept for folders chosen in the
    // dialog.
    QVERIFY(ui::rememberedGameFolder().isEmpty());
    // Named on the command line, the folder is named in the title too.
    QCOMPARE(editor->windowTitle(),
             gameDirGiven ? titleNaming(QDir::currentPath()) : QStringLiteral("Vantrel"));
}

// What a double-click on a file runs, from a folder that holds no game:
// the game is read first, from wherever it is found, then the file is
// loaded onto the pages as Load loads it. Nothing is written anywhere.
void FirstHourTest::fileNamedAtStartIsLoadedOntoTheGame_data() {
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<GameFrom>("gameFrom");
    const std::pair<const char*, GameFrom> sources[] = {
        {"game directory given", GameFrom::GivenGameDir},
        {"game remembered", GameFrom::Remembered},
        {"in the game folder", GameFrom::FileFolder},
        {"game folder asked for", GameFrom::Question},
    };
    // Two names with four sources each make eight rows. The upper-case JSON checks that the kind
    // of file is recognised whatever the case of its suffix, and the blank that such names work.
    for (const char* fileName : {"Monza setup.qvp", "Monza setup.JSON"}) {
        for (const auto& [source, gameFrom] : sources) {
            QTest::addRow("%s, %s", fileName, source) << QString::fromLatin1(fileName) << gameFrom;
        }
    }
}

void FirstHourTest::fileNamedAtStartIsLoadedOntoTheGame() {
    QFETCH(QString, fileName);
    QFETCH(GameFrom, gameFrom);
    Game game;
    OtherFolder gp3;
    OtherFolder setups;
    QVERIFY(gameAt15000Rpm().writeTo(gp3.file(QStringLiteral("gp3.exe"))));
    // The file lies beside gp3.exe in the FileFolder rows only; in the others its folder holds no
    // game, so the game must come from elsewhere.
    const QString file = (gameFrom == GameFrom::FileFolder ? gp3 : setups).file(fileName);
    ParameterSet tuned = factorySet();
    // The values tell the sources apart. Max RPM is 16600 in the factory set, 15000 in the game
    // and 17000 in the file; the mass is 605 in the game and 590.125 in the file. Finding 17000
    // and 590.125 at the end shows the file was loaded after the game.
    tuned.chassis.m_mass = 590.125;
    tuned.drivetrain.m_maxRpm = 17000;
    // The .qvp file holds a whole parameter set, while the JSON names just the two fields that
    // differ.
    QVERIFY(writeAll(file, fileName.endsWith(QStringLiteral(".qvp"))
                               ? encodePhysicsFile(tuned.records())
                               : QByteArray(R"({"mass": 590.125, "maxRpm": 17000})")));
    // Taken before the start and compared at the end, so that a safety copy, a changed gp3.exe or
    // any other file written by the start would show.
    const auto gameBefore = contentsOf(gp3.path());
    const auto setupsBefore = contentsOf(setups.path());
    auto startedIn = ui::CEditorDlg::StartedIn::WorkingFolder;
    switch (gameFrom) {
    case GameFrom::GivenGameDir:
        QVERIFY(QDir::setCurrent(gp3.path())); // as the command line enters it
        startedIn = ui::CEditorDlg::StartedIn::GivenGameDir;
        break;
    case GameFrom::Remembered:
        ui::rememberGameFolder(gp3.path());
        break;
    // Nothing is remembered and no folder is queued, so the game must be found from the place of
    // the file alone.
    case GameFrom::FileFolder:
        break;
    case GameFrom::Question:
        game.platform.folderNames = {gp3.path()};
        break;
    }
    auto editor = startEditorIn(startedIn, file);
    // Only the start that had to ask says first that the game was not found; the other three find
    // it silently.
    QCOMPARE(game.platform.messageTexts(),
             gameFrom == GameFrom::Question ? QStringList{kNotFound} : QStringList());
    QCOMPARE(game.platform.folderRequests.size(), gameFrom == GameFrom::Question ? 1 : 0);
    QCOMPARE(QFileInfo(editor->exePath()), QFileInfo(gp3.file(QStringLiteral("gp3.exe"))));
    QCOMPARE(textOf(*editor, FieldId::mass), QStringLiteral("590.125"));
    QCOMPARE(textOf(*editor, FieldId::maxRpm), QStringLiteral("17000"));
    QCOMPARE(editor->windowTitle(), titleNaming(gp3.path()));
    QCOMPARE(contentsOf(gp3.path()), gameBefore);
    QCOMPARE(contentsOf(setups.path()), setupsBefore);
}

void FirstHourTest::fileNamedAtStartThatIsRefusedSaysSo() {
    Game game;
    OtherFolder gp3;
    QVERIFY(gameAt15000Rpm().writeTo(gp3.file(QStringLiteral("gp3.exe"))));
    // With the game remembered there is no message about a missing gp3.exe, so the refusal of the
    // file is the only one expected.
    ui::rememberGameFolder(gp3.path());
    const QString damaged = game.dir.path(QStringLiteral("damaged.qvp"));
    QVERIFY(writeAll(damaged, QByteArray(100, '\0')));
    auto editor = startEditorIn(ui::CEditorDlg::StartedIn::WorkingFolder, damaged);
    QCOMPARE(game.platform.messages.size(), 1);
    const ui::MessageRequest& refusal = game.platform.messages[0].request;
    // Only the fixed opening is compared; the reason that follows it may vary.
    QVERIFY2(refusal.text.startsWith(
                 QStringLiteral("The physics file was not loaded; nothing has changed.\n\n")),
             qPrintable(refusal.text));
    QCOMPARE(refusal.icon, QMessageBox::Warning);
    // The game was read before the file was refused, so its value is still on the page.
    QCOMPARE(textOf(*editor, FieldId::maxRpm), QStringLiteral("15000"));
}

// The game folder chosen replaces the one open: its values, its help page,
// the title, and the gp3.exe that Update writes into; it is remembered.
void FirstHourTest::changeGameFolderImportsTheFolderChosen() {
    Game game;
    // The first game lies in the working folder and holds the factory 16600, so a change to the
    // other folder shows as 15000.
    QVERIFY(factoryExe().writeTo(game.dir.exePath()));
    OtherFolder gp3;
    QVERIFY(gameAt15000Rpm().writeTo(gp3.file(QStringLiteral("gp3.exe"))));
    const QString help = gp3.file(ui::kHelpFileName);
    QVERIFY(writeAll(help, "<html></html>"));
    auto editor = startEditor();
    QCOMPARE(editor->windowTitle(), QStringLiteral("Vantrel"));
    QCOMPARE(textOf(*editor, FieldId::maxRpm), QStringLiteral("16600"));
    game.platform.folderNames = {gp3.path()};
    chooseChangeGameFolder(*editor);
    QCOMPARE(game.platform.folderRequests.size(), 1);
    QCOMPARE(game.platform.folderRequests[0].title, kWhereIsTheGame);
    QCOMPARE(game.platform.messageTexts(), QStringList());
    QCOMPARE(textOf(*editor, FieldId::maxRpm), QStringLiteral("15000"));
    QCOMPARE(QFileInfo(editor->exePath()), QFileInfo(gp3.file(QStringLiteral("gp3.exe"))));
    QCOMPARE(QFileInfo(editor->helpPath()), QFileInfo(help));
    QCOMPARE(editor->windowTitle(), titleNaming(gp3.path()));
    QCOMPARE(ui::rememberedGameFolder(), gp3.path());
    // Kept to prove that the update below goes into the game chosen last and leaves the first
    // gp3.exe byte for byte as it was.
    const QByteArray first = readAll(game.dir.exePath());
    click(*editor, ui::CEditorDlg::kUpdateId);
    QCOMPARE(game.platform.messageTexts(),
             (QStringList{QStringLiteral("Overwrite GP3.exe?"), QStringLiteral("Done.")}));
    // The safety copy appears beside the file that was written, and none beside the first game.
    QVERIFY(QFile::exists(safetyCopyOf(gp3.file(QStringLiteral("gp3.exe")))));
    QVERIFY(!QFile::exists(safetyCopyOf(game.dir.exePath())));
    QVERIFY(readAll(game.dir.exePath()) == first);
}

void FirstHourTest::changeGameFolderCancelledChangesNothing() {
    Game game;
    QVERIFY(factoryExe().writeTo(game.dir.exePath()));
    auto editor = startEditor();
    // An edit not yet written to the game. If cancelling imported the open game again, the factory
    // 16600 would replace it.
    typeInto(editOf(*editor, FieldId::maxRpm), QStringLiteral("16000"));
    // No folder is queued on the platform, so the dialog counts as cancelled.
    chooseChangeGameFolder(*editor);
    QCOMPARE(game.platform.folderRequests.size(), 1);
    QCOMPARE(textOf(*editor, FieldId::maxRpm), QStringLiteral("16000"));
    QCOMPARE(QFileInfo(editor->exePath()), QFileInfo(game.dir.exePath()));
    QCOMPARE(editor->windowTitle(), QStringLiteral("Vantrel"));
    QVERIFY(ui::rememberedGameFolder().isEmpty());
}

// At start-up and on Import: the message first, then the values as read.
void FirstHourTest::unlikeExeIsNamedOnEveryImport() {
    Game game;
    QVERIFY(exeWithHexEditedMassCopy().writeTo(game.dir.exePath()));
    auto editor = startEditor();
    QCOMPARE(game.platform.messageTexts(), QStringList{kUnlikeMass});
    QCOMPARE(game.platform.messages[0].request.icon, QMessageBox::Warning);
    QCOMPARE(game.platform.messages[0].request.caption, QStringLiteral("Vantrel"));
    QCOMPARE(textOf(*editor, FieldId::mass), QStringLiteral("605"));
    // The warning does not turn the file away: it is open, and its values are on the pages.
    QVERIFY(!editor->exePath().isEmpty());
    // The warning comes with every import, not just the first, so the same text is expected twice.
    click(*editor, ui::CEditorDlg::kImportId);
    QCOMPARE(game.platform.messageTexts(), (QStringList{kUnlikeMass, kUnlikeMass}));
}

void FirstHourTest::unlikeExeOfAnotherLayoutNamesBothCopies() {
    Game game;
    // The factory values 8 bytes further on than the map has them.
    const QByteArray image = factoryExe().bytes();
    SyntheticExe exe;
    // Copies the range holding the values in 4-byte steps, reading from the separate image so that
    // no word is overwritten before it is read. The word at 1241736, where the map expects a copy
    // of the mass, lands at 1241744, and the map's offset now holds what stood at 1241728.
    for (qint64 at = 1241464; at < 1249680; at += 4) {
        exe.putInt32(at + 8, int32At(image, at));
    }
    QVERIFY(exe.writeTo(game.dir.exePath()));
    auto editor = startEditor();
    // value(0) gives an empty string when there was no message, so the check below fails cleanly
    // where an index would run past the end.
    const QString first = game.platform.messageTexts().value(0);
    // The numbers read from the shifted places are left out of the comparison. What counts is that
    // one message names both mismatches, joined by a semicolon.
    QVERIFY2(first.startsWith(QStringLiteral("gp3.exe does not look like the Grand Prix 3 "
                                             "executable this editor knows: its two copies of the "
                                             "mass differ (")) &&
                 first.contains(QStringLiteral("; its two values scaled from Max RPM ")),
             qPrintable(first));
}

void FirstHourTest::updateOfAnUnlikeExeAsksFirst_data() {
    QTest::addColumn<bool>("writeAnyway");
    QTest::newRow("No") << false;
    QTest::newRow("Yes") << true;
}

void FirstHourTest::updateOfAnUnlikeExeAsksFirst() {
    QFETCH(bool, writeAnyway);
    Game game;
    QVERIFY(exeWithHexEditedMassCopy().writeTo(game.dir.exePath()));
    const QByteArray before = readAll(game.dir.exePath());
    auto editor = startEditor();
    // Drops the warning raised at start-up, so that messages[0] below is the question asked by
    // Update.
    game.platform.messages.clear();
    // Answers the first question alone. After a Yes, the overwrite question that follows has no
    // answer queued and goes through on the platform's own reply.
    game.platform.answers = {writeAnyway ? QMessageBox::Yes : QMessageBox::No};
    click(*editor, ui::CEditorDlg::kUpdateId);
    QVERIFY(!game.platform.messages.isEmpty());
    const ui::MessageRequest& asked = game.platform.messages[0].request;
    QCOMPARE(asked.text, kWriteAnyway);
    QCOMPARE(asked.caption, QStringLiteral("Confirm Update"));
    QCOMPARE(asked.buttons, QMessageBox::Yes | QMessageBox::No);
    // No is the default button, so pressing Enter without reading does not write into an unknown
    // file.
    QCOMPARE(asked.defaultButton, QMessageBox::No);
    // After No there is no second question and no Done, and the file keeps every byte.
    if (!writeAnyway) {
        QCOMPARE(game.platform.messages.size(), 1);
        QVERIFY(readAll(game.dir.exePath()) == before);
        return;
    }
    QCOMPARE(
        game.platform.messageTexts(),
        (QStringList{kWriteAnyway, QStringLiteral("Overwrite GP3.exe?"), QStringLiteral("Done.")}));
    const QByteArray after = readAll(game.dir.exePath());
    // The update writes the mass on the page, 605, into this copy too, so the 1.2e-244 is gone and
    // the two copies agree again.
    QCOMPARE(doubleAt(after, kMassCopyAt), 605.0);
}

void FirstHourTest::doneSaysWhatTheFirstUpdateKept() {
    Game game;
    QVERIFY(factoryExe().writeTo(game.dir.exePath()));
    auto editor = startEditor();
    // Two updates in a row: the first makes the safety copy and says so, the second finds it there
    // and has nothing to add.
    for (const QString& expected : {kKeptNote, QString()}) {
        // Cleared in each round, so that messages[1] is the Done of this update and not of the one
        // before.
        game.platform.messages.clear();
        click(*editor, ui::CEditorDlg::kUpdateId);
        QCOMPARE(game.platform.messageTexts(),
                 (QStringList{QStringLiteral("Overwrite GP3.exe?"), QStringLiteral("Done.")}));
        QCOMPARE(game.platform.messages[1].request.informativeText, expected);
        QCOMPARE(game.platform.messages[1].request.caption, QStringLiteral("Update Complete"));
    }
    QVERIFY(QFile::exists(safetyCopyOf(game.dir.exePath())));
}

VANTREL_QTEST_MAIN(FirstHourTest)
#include "firsthour_test.moc"
