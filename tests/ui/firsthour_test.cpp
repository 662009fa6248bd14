// The ways into the game a new user meets: started where there is no
// gp3.exe (from a desktop menu, by a double click) the editor asks where
// the game is and remembers it; a gp3.exe unlike the game is named as such
// before anything is written into it; the first update says what it kept.

#include "support/editor_support.h"
#include "support/own_home.h"
#include "support/synthetic_exe.h"

#include "gamefile/gameexe.h"
#include "ui/appinfo.h"
#include "ui/gamefolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace vantrel;
using namespace vantrel::test;

namespace {

const QString kNotFound =
    QStringLiteral("GP3.exe not found. \nThis app must be run from your Grand Prix 3 directory.\n");
const QString kWhereIsTheGame = QStringLiteral("Where is Grand Prix 3?");
const QString kUnlikeMass =
    QStringLiteral("gp3.exe does not look like the Grand Prix 3 executable this editor knows: its "
                   "two copies of the mass differ (605 and 1.2e-244). Its values are shown as "
                   "read; Update will ask before writing.");
const QString kWriteAnyway =
    QStringLiteral("gp3.exe does not look like the Grand Prix 3 executable this editor knows: its "
                   "two copies of the mass differ (605 and 1.2e-244).\n\nWrite into it anyway?");
const QString kKeptNote = QStringLiteral(
    "gp3.exe as it was before this first update is kept beside it as gp3.exe.vantrel-original. "
    "To undo the update, run \"vantrel-cli restore gp3.exe\" in the game folder, or copy "
    "gp3.exe.vantrel-original back over gp3.exe.");

constexpr qint64 kMassCopyAt = 1241736;

struct Game {
    FakePlatform platform;
    GameDir dir; // the folder the editor starts in
};

// A folder elsewhere that holds a game.
struct OtherFolder {
    QTemporaryDir dir;
    QString path() const { return QDir(dir.path()).absolutePath(); }
    QString file(const QString& name) const { return dir.filePath(name); }
};

SyntheticExe factoryExe() {
    SyntheticExe exe;
    exe.putStoredValues(factorySet().records());
    return exe;
}

SyntheticExe exeWithHexEditedMassCopy() {
    SyntheticExe exe = factoryExe();
    exe.putDouble(kMassCopyAt, 1.2e-244);
    return exe;
}

std::unique_ptr<ui::CEditorDlg> startEditorIn(ui::CEditorDlg::StartedIn startedIn) {
    auto editor = std::make_unique<ui::CEditorDlg>(nullptr, startedIn);
    editor->show();
    return editor;
}

} // namespace

class FirstHourTest : public QObject {
    Q_OBJECT

private slots:
    void folderChosenIsImportedAndRemembered();
    void folderDialogCancelledLeavesZeros();
    void folderDialogOpensAtHomeWhenTheRememberedFolderIsGone();
    void folderDialogIsNeverShownWhereTheGameIs_data();
    void folderDialogIsNeverShownWhereTheGameIs();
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
    QVERIFY(factoryExe()
                .putDouble(1241544, 15000) // Max RPM, with its copies
                .writeTo(gp3.file(QStringLiteral("GP3.EXE"))));
    const QString help = gp3.file(ui::kHelpFileName);
    QVERIFY(writeAll(help, "<html></html>"));
    game.platform.folderNames = {empty.path(), gp3.path()};
    auto editor = startEditor();
    QCOMPARE(
        game.platform.messageTexts(),
        (QStringList{kNotFound, QDir::toNativeSeparators(empty.path()) +
                                    QStringLiteral(" holds no gp3.exe.\nChoose the folder of Grand "
                                                   "Prix 3, the one that holds gp3.exe.")}));
    QCOMPARE(game.platform.folderRequests.size(), 2);
    QCOMPARE(game.platform.folderRequests[0].title, kWhereIsTheGame);
    QCOMPARE(game.platform.folderRequests[0].folder, QDir::homePath());
    QCOMPARE(game.platform.folderRequests[1].folder, empty.path());
    QCOMPARE(QFileInfo(editor->exePath()), QFileInfo(gp3.file(QStringLiteral("GP3.EXE"))));
    QCOMPARE(QFileInfo(editor->helpPath()), QFileInfo(help));
    QCOMPARE(textOf(*editor, FieldId::maxRpm), QStringLiteral("15000"));
    QCOMPARE(textOf(*editor, FieldId::mass), QStringLiteral("605"));
    QCOMPARE(ui::rememberedGameFolder(), gp3.path());
    editor.reset();

    // The next start where there is no game opens the dialog there.
    QDir::setCurrent(game.dir.path({}));
    game.platform.messages.clear();
    auto next = startEditor();
    QCOMPARE(game.platform.folderRequests.size(), 3);
    QCOMPARE(game.platform.folderRequests[2].folder, gp3.path());
    QVERIFY(next->exePath().isEmpty());
}

void FirstHourTest::folderDialogCancelledLeavesZeros() {
    Game game;
    auto editor = startEditor();
    QCOMPARE(game.platform.messageTexts(), QStringList{kNotFound});
    QCOMPARE(game.platform.folderRequests.size(), 1);
    QVERIFY(editor->exePath().isEmpty());
    for (const FieldInfo& field : kFields) {
        QCOMPARE(textOf(*editor, field.id), QStringLiteral("0"));
    }
    QVERIFY(ui::rememberedGameFolder().isEmpty());
    click(*editor, ui::CEditorDlg::kImportId);
    QCOMPARE(game.platform.messageTexts(), (QStringList{kNotFound, kNotFound}));
    QCOMPARE(game.platform.folderRequests.size(), 1);
}

void FirstHourTest::folderDialogOpensAtHomeWhenTheRememberedFolderIsGone() {
    Game game;
    {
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
    QVERIFY(!editor->exePath().isEmpty());
    click(*editor, ui::CEditorDlg::kImportId);
    QCOMPARE(game.platform.messageTexts(), (QStringList{kUnlikeMass, kUnlikeMass}));
}

void FirstHourTest::unlikeExeOfAnotherLayoutNamesBothCopies() {
    Game game;
    // The factory values 8 bytes further on than the map has them.
    const QByteArray image = factoryExe().bytes();
    SyntheticExe exe;
    for (qint64 at = 1241464; at < 1249680; at += 4) {
        exe.putInt32(at + 8, int32At(image, at));
    }
    QVERIFY(exe.writeTo(game.dir.exePath()));
    auto editor = startEditor();
    const QString first = game.platform.messageTexts().value(0);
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
    game.platform.messages.clear();
    game.platform.answers = {writeAnyway ? QMessageBox::Yes : QMessageBox::No};
    click(*editor, ui::CEditorDlg::kUpdateId);
    QVERIFY(!game.platform.messages.isEmpty());
    const ui::MessageRequest& asked = game.platform.messages[0].request;
    QCOMPARE(asked.text, kWriteAnyway);
    QCOMPARE(asked.caption, QStringLiteral("Confirm Update"));
    QCOMPARE(asked.buttons, QMessageBox::Yes | QMessageBox::No);
    QCOMPARE(asked.defaultButton, QMessageBox::No);
    if (!writeAnyway) {
        QCOMPARE(game.platform.messages.size(), 1);
        QVERIFY(readAll(game.dir.exePath()) == before);
        return;
    }
    QCOMPARE(
        game.platform.messageTexts(),
        (QStringList{kWriteAnyway, QStringLiteral("Overwrite GP3.exe?"), QStringLiteral("Done.")}));
    const QByteArray after = readAll(game.dir.exePath());
    QCOMPARE(doubleAt(after, kMassCopyAt), 605.0);
}

void FirstHourTest::doneSaysWhatTheFirstUpdateKept() {
    Game game;
    QVERIFY(factoryExe().writeTo(game.dir.exePath()));
    auto editor = startEditor();
    for (const QString& expected : {kKeptNote, QString()}) {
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
