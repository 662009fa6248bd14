// The main window's commands end to end, on synthetic game directories:
// start-up, import, update, save, load, defaults, page switching, help,
// contact, the About box, Enter and Cancel; the folder the file dialogs
// open in, the shortcuts, dropped files, and game files named in another case.

#include "support/editor_support.h"
#include "support/literal_exe_map.h"
#include "support/literal_physics_layout.h"
#include "support/own_home.h"
#include "support/synthetic_exe.h"

#include "gamefile/exemap.h"
#include "gamefile/gameexe.h"
#include "model/derived.h"
#include "model/textform.h"
#include "physfile/physfile.h"
#include "ui/aboutdlg.h"
#include "ui/appinfo.h"
#include "ui/applicationicon.h"
#include "ui/resources.h"
#include "ui/winefont.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QSlider>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <memory>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#ifdef Q_OS_WIN
#include <windows.h>
#endif

using namespace vantrel;
using namespace vantrel::test;

namespace {

// Compared whole with the message the editor gives, so the space before the first line break and
// the closing line break belong to the expected wording. The failure tests also list it among the
// texts a command must not say, so that a gp3.exe that is there but damaged cannot be reported as
// missing.
const QString kNotFound =
    QStringLiteral("GP3.exe not found. \nThis app must be run from your Grand Prix 3 directory.\n");

using Button = ui::CEditorDlg::CommandId;

// What Load and Save offer, the physics file first.
const QList<ui::FileType> kSavedFileTypes = {
    {QStringLiteral("Physics Files (*.qvp)"), QStringLiteral("qvp")},
    {QStringLiteral("Packs of Values (*.json)"), QStringLiteral("json")},
};

// Reads the field from the records and formats it with the model's own functions, by the type the
// value holds. A comparison against it therefore checks which value an edit shows, not whether the
// formatting is right. Tests that care about the text itself use literals such as "605" or
// "-1862.9691" instead.
QString shown(const FieldInfo& field, ConstRecords records) {
    const Value value = readValue(records, field);
    // Integer fields come back as int32 and must be asked for first: std::get<double> below throws
    // when the value holds anything but a double.
    if (const auto* i = std::get_if<std::int32_t>(&value)) {
        return QString::fromStdString(formatInt32(*i));
    }
    return QString::fromStdString(formatDouble(std::get<double>(value)));
}

// Every edit of the three pages shows the set.
void verifyShows(ui::CEditorDlg& editor, ConstRecords expected) {
    // By default a failed QCOMPARE returns from the function it stands in. Here that is this
    // helper: the test is marked as failed at the first field that differs, but the calling test
    // goes on with its next line.
    for (const FieldInfo& field : kFields) {
        QCOMPARE(textOf(editor, field.id), shown(field, expected));
    }
}

// A set of stored values apart from the factory ones, some with more digits
// than the screen shows.
ParameterSet refreshedTunedSet() {
    // The front weight of 44 and the rear weight of 56 add up to 100, so rebuilding the rear from
    // the front changes nothing here. Tests that want to see the rebuild at work set the rear to
    // 60 in the file and expect 56 on the page.
    ParameterSet set = factorySet();
    set.chassis.m_mass = 0.1 + 600.2;
    set.chassis.m_frontWeight = 44;
    set.chassis.m_rearWeight = 56;
    set.drivetrain.m_maxRpm = 15000;
    set.drivetrain.m_humanRacePower = 820;
    // The double next above 1990, where neighbouring doubles lie 2^-42 or about 2.3e-13 apart. A
    // value that took the way through its displayed text would come back as plain 1990 and fail
    // the comparisons of bits.
    set.tires.m_frontLatGrip = 1990.0000000000002;
    // The editor refreshes derived values after an import or a load and shows them in edits as
    // well. Without the same refresh here, the expected set would hold the factory's derived
    // values beside the tuned ones, and verifyShows would fail on them.
    refreshDerivedInRecords(set.records());
    return set;
}

// The fake platform and the game directory of one test. startEditor() is handed neither, so a Game
// has to exist before the call. Declared ahead of the editor, it is also destroyed after it,
// because locals go in reverse order.
struct Game {
    FakePlatform platform;
    GameDir dir;
};

// Sends a drag's enter and drop to the widget as the window system does;
// true when both were accepted as a copy.
bool dropOn(QWidget* target, const QMimeData& data,
            Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction) {
    // Copy is the action the tests insist on: an event accepted as a move counts as refused, since
    // a move tells the source that it may remove its file. The drop is sent whatever the answer to
    // the enter was, but the result is true when both were taken.
    QDragEnterEvent enter(QPoint(5, 5), actions, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    const bool entered = enter.isAccepted() && enter.dropAction() == Qt::CopyAction;
    QDropEvent drop(QPointF(5, 5), actions, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    // Runs what the drop handler may have left in the event queue, so that the caller can check
    // messages and edits as soon as this returns.
    QCoreApplication::processEvents();
    return entered && drop.isAccepted() && drop.dropAction() == Qt::CopyAction;
}

// The caller owns the result, which has no parent. The drag events keep a bare pointer to it, so
// it must live until dropOn has returned; the callers hold it in a unique_ptr for that. The paths
// have to be absolute to give usable file URLs.
QMimeData* filesData(const QStringList& paths) {
    auto* data = new QMimeData;
    QList<QUrl> urls;
    for (const QString& path : paths) {
        urls.append(QUrl::fromLocalFile(path));
    }
    data->setUrls(urls);
    return data;
}

// Takes the editor as const, so that firstDifference compares the live values through a read-only
// view and cannot alter what it compares.
ConstRecords constRecordsOf(const ui::CEditorDlg& editor) {
    return editor.parameters();
}

} // namespace

// Qt Test runs the private slots in the order declared here, and a slot with a partner ending in
// _data once for each row of that partner. The tests do not build on one another: those that need
// an editor make their own Game and start a new one, so a slot can be added or moved without
// touching the rest.
class EditorTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this after each test function and each data row, failed ones included. A test
    // may return before the box it waits for has appeared; the callback left waiting holds
    // references to that test's locals, and must not run when a later test opens a box.
    void cleanup() { cancelModalWaits(); }
    void startUpWithoutExeWarnsBeforeTheWindowAndShowsZeros();
    void startUpImportsTheExe();
    void startUpImportKeepsEveryBitOnEveryPage();
    void importedWeights_data();
    void importedWeights();
    void importReplacesEditsAndKeepsEveryBit_data();
    void importReplacesEditsAndKeepsEveryBit();
    void importAfterAStartUpRefusalReadsTheFileAgain();
    void updateWritesExactlyTheExpectedBytes();
    void updateCancelledReadsAndWritesNothing();
    void updateWithoutExe_data();
    void updateWithoutExe();
    void saveWritesTheSet();
    void loadReplacesTheSet();
    void loadThenUpdateWritesTheLoadedSet();
    void loadOfAShortLayoutKeepsTheRest();
    void loadCancelledChangesNothing();
    void defaultsShowTheFactorySet();
    void refusedEntryStopsTheCommand_data();
    void refusedEntryStopsTheCommand();
    void valueTypedBackAfterAReadIsRead_data();
    void valueTypedBackAfterAReadIsRead();
    void helpOpensThePageFoundAtStartUp();
    void helpWithoutPageSaysSo();
    void onlyARegularFileIsAHelpPage_data();
    void onlyARegularFileIsAHelpPage();
    void failureMessagesSayWhatDidNotHappen_data();
    void failureMessagesSayWhatDidNotHappen();
#ifdef Q_OS_LINUX
    void dialogNameThatShowsLikeAnotherIsRefused_data();
    void dialogNameThatShowsLikeAnotherIsRefused();
#endif
    void contactStartsAnEmailEachClick();
    void aboutBoxFromTheSystemCommand_data();
    void aboutBoxFromTheSystemCommand();
#ifdef Q_OS_WIN
    void aboutBoxFromTheSystemMenu();
    void systemMenuOffersNoOtherSize();
#endif
    void aboutBoxFromTheContextMenu();
    void enterPressesOnlyAFocusedButton();
    void cancelClosesTheWindow_data();
    void cancelClosesTheWindow();
    void windowHasAFixedSizeAndTheIcon();
    void windowMadeBeforeTheFirstFrameHasTheIcon();
    void iconIsDrawnAtSizesBeyondTheImages();
    void largestPictureIsTheDrawing();
    void themeIconWinsOnceTheWindowIsShown();
    void fallbackThemeIsNotRead();
    void aboutPictureTakesItsPlaceWhenShown();
    void pictureSizeFromItsHeader_data();
    void pictureSizeFromItsHeader();
    void fileDialogsOpenInTheFolderLastUsed_data();
    void fileDialogsOpenInTheFolderLastUsed();
    void shortcutsActAsClickingTheirButton_data();
    void shortcutsActAsClickingTheirButton();
    void shortcutDoesNothingWhereNoClickWouldReachTheButton_data();
    void shortcutDoesNothingWhereNoClickWouldReachTheButton();
    void droppedPhysicsFileIsLoaded_data();
    void droppedPhysicsFileIsLoaded();
    void dropThatIsNoPhysicsFileIsRefused_data();
    void dropThatIsNoPhysicsFileIsRefused();
    void gameFilesAreFoundInAnyCase_data();
    void gameFilesAreFoundInAnyCase();
};

// With no gp3.exe the run still starts: one critical message, then a window holding a set of
// default values. The later Import gives the same message again although the file has been put
// there by then, because the path is settled at start-up.
void EditorTest::startUpWithoutExeWarnsBeforeTheWindowAndShowsZeros() {
    Game game;
    auto editor = startEditor();
    QCOMPARE(game.platform.messages.size(), 1);
    const auto& [request, parentVisible] = game.platform.messages.first();
    QCOMPARE(request.text, kNotFound);
    QCOMPARE(request.caption, QStringLiteral("Vantrel"));
    QCOMPARE(request.icon, QMessageBox::Critical);
    QCOMPARE(request.buttons, QMessageBox::Ok);
    // The fake platform records whether the parent was visible at the moment of the call. That is
    // what shows that the message came before the window, which the number and text of the
    // messages cannot tell.
    QVERIFY(!parentVisible);
    verifyShows(*editor, ParameterSet().records());
    // The slider follows the rear weight, not the front: it stands at 0 here because the rear
    // weight is 0, and at 56 for a set of 44 front and 56 rear.
    const QSlider* slider = weightSlider(*editor);
    QCOMPARE(slider->value(), 0);
    QCOMPARE(slider->minimum(), 0);
    QCOMPARE(slider->maximum(), 100);
    QCOMPARE(editor->sheet().GetActiveIndex(), 0);
    QVERIFY(editor->exePath().isEmpty());
    // A gp3.exe put there later is not looked for again.
    game.dir.writeExe(factorySet().records());
    click(*editor, Button::kImportId);
    // One message from start-up and one from the click. A third, or another text, would mean that
    // Import looked at the directory again.
    QCOMPARE(game.platform.messageTexts(), (QStringList{kNotFound, kNotFound}));
    verifyShows(*editor, ParameterSet().records());
}

// The good case: nothing is said, the path is kept in absolute form, and the three pages show the
// stored values. The derived values in the file were refreshed before it was written, so the
// editor's own refresh after the import has to arrive at the same ones.
void EditorTest::startUpImportsTheExe() {
    Game game;
    game.dir.writeExe(refreshedTunedSet().records());
    auto editor = startEditor();
    QVERIFY(game.platform.messages.isEmpty());
    QCOMPARE(editor->exePath(), QFileInfo(game.dir.exePath()).absoluteFilePath());
    verifyShows(*editor, refreshedTunedSet().records());
    QCOMPARE(weightSlider(*editor)->value(), 56);
}

// A value with more digits than its page shows, on every page: the start-up
// import keeps its every bit, and an Update without edits writes them back.
void EditorTest::startUpImportKeepsEveryBitOnEveryPage() {
    struct Placed {
        qint64 offset;
        double value;
        const char* shown;
    };
    // Each value is the double right beside a round one, so its text is that of the round one.
    // Above 605 the step is 2^-43, about 1.1e-13: the member must keep that last bit while the
    // edit shows "605". The offsets are written out here, so a wrong entry in the program's map
    // cannot move the write and the check together.
    const Placed placed[] = {
        {1241720, std::nextafter(605.0, 606.0), "605"},           // Mass
        {1241568, std::nextafter(0.05, 1.0), "0.05"},             // Flywheel Inertia
        {1241544, std::nextafter(16600.0, 0.0), "16600"},         // Max RPM
        {1244368, std::nextafter(-1862.9691, 0.0), "-1862.9691"}, // front Longitudinal Grip
    };
    Game game;
    SyntheticExe exe;
    // The factory values go in first and the placed ones over them; the other way round, the
    // factory values would wipe out the placed ones.
    exe.putStoredValues(factorySet().records());
    for (const Placed& p : placed) {
        exe.putDouble(p.offset, p.value);
    }
    QVERIFY(exe.writeTo(game.dir.exePath()));
    auto editor = startEditor();
    QVERIFY(game.platform.messages.isEmpty());
    // This array and the texts below follow the order of placed, as the loop matches them by
    // index. A value added to placed needs its member and its edit at the same position in both.
    const double members[] = {
        editor->parameters().chassis.m_mass, editor->parameters().drivetrain.m_flywheelInertia,
        editor->parameters().drivetrain.m_maxRpm, editor->parameters().tires.m_frontLongGrip};
    const QString texts[] = {
        textOf(*editor, FieldId::mass), textOf(*editor, FieldId::flywheelInertia),
        textOf(*editor, FieldId::maxRpm), textOf(*editor, FieldId::frontLongGrip)};
    for (std::size_t i = 0; i < std::size(placed); ++i) {
        // Compared as bits because QCOMPARE on two doubles allows a relative difference of about
        // 1e-12. The neighbour of 605 differs from it by about 2e-16 of its size, so a plain
        // comparison would pass even after the last bit was lost.
        QCOMPARE(std::bit_cast<quint64>(members[i]), std::bit_cast<quint64>(placed[i].value));
        QCOMPARE(texts[i], QLatin1String(placed[i].shown));
    }
    // No answer is queued, and the fake platform then agrees to the question whether to overwrite.
    // No edit was touched, so what is written must come from the members and not from the shorter
    // texts on the pages.
    click(*editor, Button::kUpdateId);
    QCOMPARE(game.platform.messageTexts().last(), QStringLiteral("Done."));
    const QByteArray written = readAll(game.dir.exePath());
    for (const Placed& p : placed) {
        QCOMPARE(std::bit_cast<quint64>(doubleAt(written, p.offset)),
                 std::bit_cast<quint64>(p.value));
    }
    QCOMPARE(std::bit_cast<quint64>(doubleAt(written, 1241736)),
             std::bit_cast<quint64>(placed[0].value)); // the second copy of the mass
}

// The front and rear columns are on the file's scale, where 25 stands for 100 percent: 11.5 / 25
// gives the 46 shown. The rear text is 100 less the front, and the slider shows the rear weight in
// whole numbers.
void EditorTest::importedWeights_data() {
    QTest::addColumn<double>("front");
    QTest::addColumn<double>("rear");
    QTest::addColumn<QString>("frontShown");
    QTest::addColumn<QString>("rearShown");
    QTest::addColumn<int>("slider");
    QTest::newRow("11.5 and 13.5") << 11.5 << 13.5 << "46"
                                   << "54" << 54;
    // Read for itself, the stored rear weight of 13.0 would be 13 / 25 = 52 percent. The page
    // shows 54, which is 100 - 46: the import takes the front weight and rebuilds the rear from
    // it.
    QTest::newRow("not summing to 25") << 11.5 << 13.0 << "46"
                                       << "54" << 54;
    // 11.6 / 25 is 46.4 percent in front, which leaves 53.6 at the rear. The slider holds whole
    // numbers and stands at 53: the fraction is cut off, not rounded up to 54.
    QTest::newRow("11.6") << 11.6 << 13.4 << "46.4"
                          << "53.6" << 53;
    QTest::newRow("all at the rear") << 0.0 << 25.0 << "0"
                                     << "100" << 100;
    QTest::newRow("all at the front") << 25.0 << 0.0 << "100"
                                      << "0" << 0;
}

void EditorTest::importedWeights() {
    QFETCH(double, front);
    QFETCH(double, rear);
    QFETCH(QString, frontShown);
    QFETCH(QString, rearShown);
    QFETCH(int, slider);
    Game game;
    // The pair is put in raw, on the file's own scale, after the factory values, whose weights it
    // replaces. In the other order every row would import the factory weights.
    QVERIFY(SyntheticExe()
                .putStoredValues(factorySet().records())
                .putDouble(importOffsetOf(FieldId::frontWeight), front)
                .putDouble(importOffsetOf(FieldId::rearWeight), rear)
                .writeTo(game.dir.exePath()));
    auto editor = startEditor();
    QCOMPARE(textOf(*editor, FieldId::frontWeight), frontShown);
    QCOMPARE(textOf(*editor, FieldId::rearWeight), rearShown);
    QCOMPARE(weightSlider(*editor)->value(), slider);
}

// A text typed on any page and not yet read is replaced by the import, and
// never read back into the imported values.
void EditorTest::importReplacesEditsAndKeepsEveryBit_data() {
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("editId");
    QTest::newRow("Chassis/General, Mass") << int(Page::Chassis) << 1002;
    QTest::newRow("Engine/Drivetrain, Flywheel Inertia") << int(Page::Drivetrain) << 1017;
    QTest::newRow("Engine/Drivetrain, Final Drive Ratio") << int(Page::Drivetrain) << 1018;
    QTest::newRow("Tires, front Longitudinal Grip") << int(Page::Tires) << 1019;
}

void EditorTest::importReplacesEditsAndKeepsEveryBit() {
    QFETCH(int, page);
    QFETCH(int, editId);
    Game game;
    game.dir.writeExe(refreshedTunedSet().records());
    auto editor = startEditor();
    editor->sheet().SetActivePage(page);
    auto* edit = qobject_cast<QLineEdit*>(pageOf(*editor, Page(page)).GetDlgItem(editId));
    QVERIFY(edit);
    // The text is typed and the edit is not left, so it is still pending when Import is clicked.
    // "1" differs from the tuned value of these fields, so a text read back after the import would
    // show in the comparisons below.
    typeInto(edit, QStringLiteral("1"));
    click(*editor, Button::kImportId);
    QVERIFY(game.platform.messages.isEmpty());
    const ParameterSet expected = refreshedTunedSet();
    verifyShows(*editor, expected.records());
    // An empty string means that no stored value differs. The edits compared just above cannot
    // prove this, as their texts may be shorter than the values behind them.
    QCOMPARE(firstDifference(constRecordsOf(*editor), expected.records()), std::string());
    QCOMPARE(std::bit_cast<quint64>(editor->parameters().chassis.m_mass),
             std::bit_cast<quint64>(expected.chassis.m_mass));
    // The easy grip is derived from the front lateral grip, so after the refresh it has to hold
    // that value's exact bits, 1990.0000000000002 and not 1990.
    QCOMPARE(std::bit_cast<quint64>(editor->parameters().tires.m_easyGrip),
             std::bit_cast<quint64>(expected.tires.m_frontLatGrip));
}

// A gp3.exe refused at start-up is still the game's: the start-up says what
// is wrong with it and keeps its path, Import reads it again and says the
// same, and once it is replaced by a good one, imports it.
void EditorTest::importAfterAStartUpRefusalReadsTheFileAgain() {
    Game game;
    // The file is there under the right name but is far too short to hold the values. That takes
    // the path of a refused file, not that of a missing one, and leaves the editor with a path to
    // read again.
    QVERIFY(writeAll(game.dir.exePath(), QByteArray(1000, 'x')));
    auto editor = startEditor();
    QCOMPARE(game.platform.messages.size(), 1);
    QCOMPARE(game.platform.messages.first().request.icon, QMessageBox::Critical);
    const QString refusal = game.platform.messageTexts().value(0);
    // The refusal has to be about this very file: it gives the length found, 1000, and the file's
    // name, and it is not the message for a missing gp3.exe.
    QVERIFY2(refusal != kNotFound && refusal.contains(QStringLiteral("1000")) &&
                 refusal.contains(QStringLiteral("gp3.exe")),
             qPrintable(refusal));
    QCOMPARE(editor->exePath(), QFileInfo(game.dir.exePath()).absoluteFilePath());
    click(*editor, Button::kImportId);
    QCOMPARE(game.platform.messageTexts(), (QStringList{refusal, refusal}));
    game.dir.writeExe(refreshedTunedSet().records());
    click(*editor, Button::kImportId);
    // Still the two refusals from before: the import of the good file said nothing, and so did not
    // add a third.
    QCOMPARE(game.platform.messages.size(), 2);
    verifyShows(*editor, refreshedTunedSet().records());
}

// One value is typed and Update is confirmed; the whole file is then compared, not just the place
// of that value. The expected image starts from the bytes before the run, so a byte changed
// anywhere outside the stored values fails the test as well.
void EditorTest::updateWritesExactlyTheExpectedBytes() {
    Game game;
    game.dir.writeExe(refreshedTunedSet().records());
    const QByteArray before = readAll(game.dir.exePath());
    auto editor = startEditor();
    typeInto(editOf(*editor, FieldId::inertiaZ), QStringLiteral("101.5"));
    click(*editor, Button::kUpdateId);
    // The question comes first and the report last. Both are compared as one list, so a message in
    // between, such as a refused entry, fails here too.
    QCOMPARE(game.platform.messageTexts(),
             (QStringList{QStringLiteral("Overwrite GP3.exe?"), QStringLiteral("Done.")}));
    QCOMPARE(game.platform.messages[0].request.caption, QStringLiteral("Confirm Update"));
    QCOMPARE(game.platform.messages[0].request.buttons, QMessageBox::Ok | QMessageBox::Cancel);
    QCOMPARE(game.platform.messages[0].request.icon, QMessageBox::NoIcon);
    QCOMPARE(game.platform.messages[1].request.caption, QStringLiteral("Update Complete"));
    ParameterSet expected = refreshedTunedSet();
    // Set without another refresh of the derived values: the comparison of the whole image
    // therefore also demands that a changed inertiaZ leaves the derived values in the file as they
    // were.
    expected.chassis.m_inertiaZ = 101.5;
    QByteArray image = before;
    patchImage(image, expected.records());
    QVERIFY(readAll(game.dir.exePath()) == image);
}

void EditorTest::updateCancelledReadsAndWritesNothing() {
    Game game;
    game.dir.writeExe(factorySet().records());
    const QByteArray before = readAll(game.dir.exePath());
    auto editor = startEditor();
    // Not a number on purpose. Had the command read the page before asking, or in spite of the
    // Cancel, a message about this entry would follow the question; the single message expected
    // below shows that it did not.
    typeInto(editOf(*editor, FieldId::mass), QStringLiteral("x"));
    game.platform.answers = {QMessageBox::Cancel};
    click(*editor, Button::kUpdateId);
    QCOMPARE(game.platform.messageTexts(), QStringList{QStringLiteral("Overwrite GP3.exe?")});
    QVERIFY(readAll(game.dir.exePath()) == before);
}

void EditorTest::updateWithoutExe_data() {
    QTest::addColumn<bool>("foundAtStartUp");
    QTest::newRow("missing at start-up") << false;
    QTest::newRow("gone since") << true;
}

// Whether gp3.exe was missing from the start or has gone since, Update ends the same way: it asks
// first, then finds no file. It must not make a new one, which would hold the values and nothing
// of the game.
void EditorTest::updateWithoutExe() {
    QFETCH(bool, foundAtStartUp);
    Game game;
    if (foundAtStartUp) {
        game.dir.writeExe(factorySet().records());
    }
    auto editor = startEditor();
    QFile::remove(game.dir.exePath());
    // Drops the message that start-up gave in the row without a gp3.exe, so that both rows can
    // expect the same two messages from the click.
    game.platform.messages.clear();
    click(*editor, Button::kUpdateId);
    QCOMPARE(game.platform.messageTexts(),
             (QStringList{QStringLiteral("Overwrite GP3.exe?"), kNotFound}));
    QVERIFY(!QFile::exists(game.dir.exePath()));
}

// The saved file has to equal the encoder's output byte for byte. The tuned mass and front grip
// have more digits than the pages show, so a Save that wrote the displayed texts would fail.
void EditorTest::saveWritesTheSet() {
    Game game;
    game.dir.writeExe(refreshedTunedSet().records());
    auto editor = startEditor();
    const QString path = game.dir.path(QStringLiteral("tuned.qvp"));
    game.platform.fileNames = {path};
    click(*editor, Button::kSaveId);
    QVERIFY(game.platform.messages.isEmpty());
    QCOMPARE(game.platform.fileRequests.size(), 1);
    QCOMPARE(game.platform.fileRequests[0].mode, ui::FileDialogMode::Save);
    QCOMPARE(game.platform.fileRequests[0].types, kSavedFileTypes);
    QVERIFY(readAll(path) == encodePhysicsFile(refreshedTunedSet().records()));
}

void EditorTest::loadReplacesTheSet() {
    Game game;
    game.dir.writeExe(factorySet().records());
    ParameterSet file = refreshedTunedSet();
    file.chassis.m_rearWeight = 60; // not 100 - front: rebuilt from the front weight
    const QString path = game.dir.path(QStringLiteral("tuned.qvp"));
    QVERIFY(writeAll(path, encodePhysicsFile(file.records())));
    // Leaves the file readable and not writable: a Load that asked for write access to the file
    // would be refused by the system.
    QFile::setPermissions(path, QFile::ReadOwner);
    auto editor = startEditor();
    game.platform.fileNames = {path};
    click(*editor, Button::kLoadId);
    QVERIFY(game.platform.messages.isEmpty());
    QCOMPARE(game.platform.fileRequests[0].mode, ui::FileDialogMode::Open);
    // The expected set has the rear weight of 56, not the 60 in the file: the front weight of 44
    // was taken and the rear made from it, 100 - 44.
    verifyShows(*editor, refreshedTunedSet().records());
    QCOMPARE(weightSlider(*editor)->value(), 56);
}

// What Load then Update write is the file's set with its derived values
// refreshed, every bit as loaded.
void EditorTest::loadThenUpdateWritesTheLoadedSet() {
    Game game;
    game.dir.writeExe(factorySet().records());
    const QByteArray before = readAll(game.dir.exePath());
    ParameterSet file = refreshedTunedSet();
    file.chassis.m_rearWeight = 60;
    // Has more digits than its edit shows. It reaches the image below with every bit only if
    // neither Load nor Update takes it from the text of its edit.
    file.tires.m_rearLongGrip = -1824.6849000000001;
    const QString path = game.dir.path(QStringLiteral("tuned.qvp"));
    QVERIFY(writeAll(path, encodePhysicsFile(file.records())));
    auto editor = startEditor();
    game.platform.fileNames = {path};
    click(*editor, Button::kLoadId);
    click(*editor, Button::kUpdateId);
    QCOMPARE(game.platform.messageTexts(),
             (QStringList{QStringLiteral("Overwrite GP3.exe?"), QStringLiteral("Done.")}));
    // Built the way the editor should build it: the factory set that was imported, the file
    // decoded over it, then the derived values refreshed. The rear weight of 60 in the file thus
    // ends as 56 in gp3.exe.
    ParameterSet expected = factorySet();
    QVERIFY(decodePhysicsFile(encodePhysicsFile(file.records()), path, expected.records()).ok());
    refreshDerivedInRecords(expected.records());
    QByteArray image = before;
    patchImage(image, expected.records());
    QVERIFY(readAll(game.dir.exePath()) == image);
}

void EditorTest::loadOfAShortLayoutKeepsTheRest() {
    Game game;
    game.dir.writeExe(factorySet().records());
    const QString path = game.dir.path(QStringLiteral("short.qvp"));
    // The first 156 of the format's 188 bytes. The front weight lies in the part cut off, so it
    // keeps the 46 imported from the factory set, and the refresh makes the rear 54; the values
    // before the cut come from the file.
    QVERIFY(writeAll(path, encodePhysicsFile(refreshedTunedSet().records()).left(156)));
    auto editor = startEditor();
    game.platform.fileNames = {path};
    click(*editor, Button::kLoadId);
    ParameterSet expected = refreshedTunedSet();
    expected.chassis.m_frontWeight = 46;
    refreshDerivedInRecords(expected.records());
    verifyShows(*editor, expected.records());
}

void EditorTest::loadCancelledChangesNothing() {
    Game game;
    game.dir.writeExe(factorySet().records());
    auto editor = startEditor();
    // With no file name queued, the fake platform answers the dialog as if it had been cancelled.
    // The one request counted below shows that the dialog was opened at all.
    click(*editor, Button::kLoadId);
    QCOMPARE(game.platform.fileRequests.size(), 1);
    QVERIFY(game.platform.messages.isEmpty());
    verifyShows(*editor, factorySet().records());
}

void EditorTest::defaultsShowTheFactorySet() {
    Game game;
    auto editor = startEditor();
    // The first click starts from the empty set of a run without gp3.exe, the second from the
    // factory values themselves. Both must end in the same texts, so nothing may depend on what
    // the pages held before.
    for (int twice = 0; twice < 2; ++twice) {
        click(*editor, Button::kDefaultsId);
        verifyShows(*editor, factorySet().records());
        // These three are derived values, given here as literal texts. The comparison above takes
        // its expected texts from the set and the model's formatter; these do not, so they also
        // notice a wrong formula there.
        QCOMPARE(textOf(*editor, FieldId::actualRacePower), QStringLiteral("800"));
        QCOMPARE(textOf(*editor, FieldId::maxQualyTorque), QStringLiteral("313"));
        QCOMPARE(textOf(*editor, FieldId::easySlipAngle), QStringLiteral("-4"));
        QCOMPARE(weightSlider(*editor)->value(), 54);
    }
    QCOMPARE(game.platform.messages.size(), 1); // only the start-up's
}

// A refused entry stops the command that reads it, wherever the value came
// from: typed, imported unchecked from gp3.exe, or loaded. The message is
// the entry's, its page comes to the front with the entry selected, and no
// file changes.
enum class Source { Typed, Imported, Loaded };
// The commands that read an entry. SwitchPage stands for a click on another page's tab, which
// reads the page being left and must not leave it when an entry is refused.
enum class Reading { Update, Save, Load, SwitchPage };

// One row of the test: the command, where the bad value came from, and what the user should see.
// text is what the edit holds when the command reads it, and so also what has to be selected
// afterwards.
struct RefusedEntry {
    const char* name;
    Reading reading;
    Source source;
    FieldId field;
    double value; // in gp3.exe or the physics file; typed as text otherwise
    const char* text;
    const char* message;
    double memberAfter; // a number outside its range is kept, other text is not
};

// The rows differ in what stays behind. "6o5" has a letter in it and is no number, so the mass
// remains the 605 it was. The "5" for the longitudinal grip is a number, though above the limit of
// 0, and is stored as 5 even as it is refused.
const RefusedEntry kRefusedEntries[] = {
    {"Update, typed", Reading::Update, Source::Typed, FieldId::mass, 0, "6o5",
     "Please enter a number.", 605},
    {"Update, imported", Reading::Update, Source::Imported, FieldId::frontSlipAngle, -95, "-95",
     "Please enter a number between -90 and 0.", -95},
    {"Save, typed", Reading::Save, Source::Typed, FieldId::frontLongGrip, 0, "5",
     "Please enter a number between -99999 and 0.", 5},
    {"Load, loaded", Reading::Load, Source::Loaded, FieldId::maxRpm, 30000, "30000",
     "Please enter a number between 0 and 20000.", 30000},
    {"switching the page, typed", Reading::SwitchPage, Source::Typed, FieldId::mass, 0, "abc",
     "Please enter a number.", 605},
};

void EditorTest::refusedEntryStopsTheCommand_data() {
    QTest::addColumn<int>("row");
    for (std::size_t i = 0; i < std::size(kRefusedEntries); ++i) {
        // Passes the index of the row and not the struct itself: a column's type must be known to
        // Qt's type system, which RefusedEntry is not registered with.
        QTest::newRow(kRefusedEntries[i].name) << int(i);
    }
}

void EditorTest::refusedEntryStopsTheCommand() {
    QFETCH(int, row);
    const RefusedEntry& c = kRefusedEntries[row];
    const FieldInfo& field = fieldInfo(c.field);
    Game game;
    ParameterSet exe = factorySet();
    if (c.source == Source::Imported) {
        // Puts the value into the records directly, past the check an entry goes through, so that
        // gp3.exe holds a number that could not be typed without being refused.
        writeValue(exe.records(), field, c.value);
    }
    game.dir.writeExe(exe.records());
    const QString physics = game.dir.path(QStringLiteral("refused.qvp"));
    if (c.source == Source::Loaded) {
        ParameterSet file = factorySet();
        writeValue(file.records(), field, c.value);
        QVERIFY(writeAll(physics, encodePhysicsFile(file.records())));
    }
    auto editor = startEditor();
    // Importing does not judge ranges: even with a slip angle of -95 in gp3.exe start-up says
    // nothing. The refusal comes later, from the command that reads the entry.
    QVERIFY(game.platform.messages.isEmpty());
    QLineEdit* edit = editOf(*editor, c.field);
    if (c.source == Source::Typed) {
        editor->sheet().SetActivePage(int(field.page));
        typeInto(edit, QLatin1String(c.text));
    } else if (c.source == Source::Loaded) {
        // Starts on the About page, so that the page of the refused entry has to be brought to the
        // front by the Load and is not there by chance.
        editor->sheet().SetActivePage(kAboutPageIndex);
    }
    // For the other commands a file name waits that must not be used. If Save went on to its
    // dialog in spite of the refusal, it would write never.qvp, and the directory listing compared
    // below would show it.
    game.platform.fileNames = {
        c.reading == Reading::Load ? physics : game.dir.path(QStringLiteral("never.qvp"))};
    const QStringList filesBefore = entriesOf(game.dir.path({}));
    const QByteArray exeBefore = readAll(game.dir.exePath());
    QTabBar* tabs = editor->sheet().tabBar();
    // Held in a lambda because the page switch runs twice: once with the refused entry, and once
    // more after it has been mended.
    const auto read = [&] {
        switch (c.reading) {
        case Reading::Update:
            click(*editor, Button::kUpdateId);
            break;
        case Reading::Save:
            click(*editor, Button::kSaveId);
            break;
        case Reading::Load:
            click(*editor, Button::kLoadId);
            break;
        case Reading::SwitchPage:
            QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(int(Page::Tires)).center());
            break;
        }
    };
    read();

    QStringList said{QLatin1String(c.message)};
    if (c.reading == Reading::Update) {
        // Update asks before it reads the pages, so its question stands ahead of the refusal. The
        // other commands say nothing before it.
        said.prepend(QStringLiteral("Overwrite GP3.exe?"));
    }
    QCOMPARE(game.platform.messageTexts(), said);
    QCOMPARE(editor->sheet().currentIndex(), int(field.page));
    QCOMPARE(QApplication::focusWidget(), edit);
    // The whole text is selected, so the user can type the right value over it at once.
    QCOMPARE(edit->selectedText(), QLatin1String(c.text));
    QCOMPARE(std::get<double>(readValue(editor->parameters(), field)), c.memberAfter);
    // Load opens its dialog first, since the refused value comes out of the chosen file. Save
    // reads the pages first and must stop before it asks for a name; Update and the page switch
    // ask for no file.
    QCOMPARE(game.platform.fileRequests.size(), c.reading == Reading::Load ? 1 : 0);
    QCOMPARE(entriesOf(game.dir.path({})), filesBefore);
    QVERIFY(readAll(game.dir.exePath()) == exeBefore);

    // Mended, the entry lets the page go.
    if (c.reading == Reading::SwitchPage) {
        // Shows that the refusal leaves nothing locked: with a number in range, the same click
        // moves to the Tires page and stores 610.
        typeInto(edit, QStringLiteral("610"));
        read();
        QCOMPARE(editor->sheet().currentIndex(), int(Page::Tires));
        QCOMPARE(editor->parameters().chassis.m_mass, 610.0);
    }
}

// The reads that store what was typed: Update, Save, and leaving a page that
// then refuses a later entry.
enum class Read { Update, Save, RefusedSwitch };

// The member of the edit that valueTypedBackAfterAReadIsRead types into.
double typedMember(const ui::CEditorDlg& editor, Page page) {
    // Knows one field on each page, those that the rows of valueTypedBackAfterAReadIsRead type
    // into. A row for another field needs a way to its member here, or the test would compare the
    // wrong one.
    switch (page) {
    case Page::Chassis:
        return editor.parameters().chassis.m_mass;
    case Page::Drivetrain:
        return editor.parameters().drivetrain.m_flywheelInertia;
    case Page::Tires:
        break;
    }
    return editor.parameters().tires.m_frontLongGrip;
}

void EditorTest::valueTypedBackAfterAReadIsRead_data() {
    QTest::addColumn<int>("read");
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("editId");
    QTest::addColumn<int>("laterEditId"); // read after it, refused for the switch
    QTest::addColumn<QString>("typed");
    QTest::addColumn<double>("typedValue");
    QTest::addColumn<QString>("typedBack"); // the factory value's text
    QTest::addColumn<quint64>("typedBackBits");
    QTest::addColumn<QList<qint64>>("exeOffsets");
    QTest::addColumn<qint64>("physicsOffset");
    // One edit to type into, together with the places its value ends up. laterId is an edit on the
    // same page that is read after it: refusing that one keeps the page in front when the value
    // before it has already been stored.
    struct Edit {
        const char* name;
        Page page;
        int id;
        int laterId;
        const char* typed;
        double typedValue;
        const char* typedBack;
        quint64 typedBackBits;
        QList<qint64> exeOffsets;
        qint64 physicsOffset;
    };
    // typedBackBits are the bits of the typed-back text read as a double. For 605, which is 512
    // times 1.181640625, the exponent 9 gives 0x408 (1023 + 9 = 1032) and the fraction gives 2E8.
    // The mass has two offsets because gp3.exe holds it twice; Update must write both copies.
    const Edit edits[] = {
        {"Mass",
         Page::Chassis,
         1002,
         1009,
         "606",
         606,
         "605",
         0x4082E80000000000,
         {1241720, 1241736},
         4},
        {"Flywheel Inertia",
         Page::Drivetrain,
         1017,
         1018,
         "0.07",
         0.07,
         "0.05",
         0x3FA999999999999A,
         {1241568},
         84},
        {"front Longitudinal Grip",
         Page::Tires,
         1019,
         1022,
         "-1800",
         -1800,
         "-1862.9691",
         0xC09D1BE05BC01A37,
         {1244368},
         116},
    };
    const std::pair<Read, const char*> reads[] = {
        {Read::Update, "Update"}, {Read::Save, "Save"}, {Read::RefusedSwitch, "refused switch"}};
    // Three ways of reading times three edits give nine rows, named for example "Save, Mass".
    for (const auto& [read, readName] : reads) {
        for (const Edit& e : edits) {
            QTest::addRow("%s, %s", readName, e.name)
                << int(read) << int(e.page) << e.id << e.laterId << QString::fromLatin1(e.typed)
                << e.typedValue << QString::fromLatin1(e.typedBack) << e.typedBackBits
                << e.exeOffsets << e.physicsOffset;
        }
    }
}

// Typing a value, having it read, then typing the earlier value back: the
// next read takes what the edit shows, and Update and Save write it.
void EditorTest::valueTypedBackAfterAReadIsRead() {
    QFETCH(int, read);
    QFETCH(int, page);
    QFETCH(int, editId);
    QFETCH(int, laterEditId);
    QFETCH(QString, typed);
    QFETCH(double, typedValue);
    QFETCH(QString, typedBack);
    QFETCH(quint64, typedBackBits);
    QFETCH(QList<qint64>, exeOffsets);
    QFETCH(qint64, physicsOffset);
    Game game;
    game.dir.writeExe(factorySet().records());
    auto editor = startEditor();
    editor->sheet().SetActivePage(page);
    ui::CPropertyPage& shownPage = pageOf(*editor, Page(page));
    auto* edit = qobject_cast<QLineEdit*>(shownPage.GetDlgItem(editId));
    auto* later = qobject_cast<QLineEdit*>(shownPage.GetDlgItem(laterEditId));
    QVERIFY(edit && later);
    // The edit must show the factory text to begin with. The test is about typing that very text
    // again later, when the member already holds something else.
    QCOMPARE(edit->text(), typedBack);
    const QString laterText = later->text();
    const QString physicsPath = game.dir.path(QStringLiteral("typed.qvp"));
    QTabBar* tabs = editor->sheet().tabBar();
    // Makes the editor read the page in the way the row names. It runs twice, after the new value
    // and after the old one typed back, so each way has to leave the page in front and ready for
    // typing.
    const auto readThePage = [&] {
        switch (Read(read)) {
        case Read::Update:
            click(*editor, Button::kUpdateId);
            break;
        case Read::Save:
            // Queued anew for each Save, as each one opens a dialog. Both write to the same path,
            // so the file checked at the end is that of the second.
            game.platform.fileNames = {physicsPath};
            click(*editor, Button::kSaveId);
            break;
        case Read::RefusedSwitch:
            // The later entry is what stops the switch. By then the edit before it has been read
            // and stored, which leaves a new member value without any command having finished.
            typeInto(later, QStringLiteral("x"));
            QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(kAboutPageIndex).center());
            QCOMPARE(editor->sheet().currentIndex(), page);
            QCOMPARE(game.platform.messageTexts().last(), QStringLiteral("Please enter a number."));
            // Puts the valid text back. The "x" would otherwise be refused again by the Update
            // that follows the second read.
            typeInto(later, laterText);
            break;
        }
    };

    typeInto(edit, typed);
    readThePage();
    // The first read must really have changed the member. Otherwise typing the old value back
    // would prove nothing, as it would still have been there.
    QCOMPARE(typedMember(*editor, Page(page)), typedValue);
    typeInto(edit, typedBack);
    readThePage();
    QCOMPARE(edit->text(), typedBack);
    // Going by the text alone the edit looks as it did at the start, so an editor that compared it
    // with the text it first showed could take it for unchanged and keep 606. The bits of the
    // member show that the typed-back text was read.
    QCOMPARE(std::bit_cast<quint64>(typedMember(*editor, Page(page))), typedBackBits);
    if (Read(read) == Read::RefusedSwitch) {
        // A refused switch stores values and writes no file, so an Update is needed before the
        // bytes of gp3.exe can be checked.
        click(*editor, Button::kUpdateId);
    }
    if (Read(read) == Read::Save) {
        QCOMPARE(std::bit_cast<quint64>(doubleAt(readAll(physicsPath), physicsOffset)),
                 typedBackBits);
    } else {
        QCOMPARE(game.platform.messageTexts().last(), QStringLiteral("Done."));
        const QByteArray exe = readAll(game.dir.exePath());
        for (qint64 offset : exeOffsets) {
            QCOMPARE(std::bit_cast<quint64>(doubleAt(exe, offset)), typedBackBits);
        }
    }
}

void EditorTest::helpOpensThePageFoundAtStartUp() {
    Game game;
    // The folder's name has spaces in it. The URL has to carry them so that toLocalFile gives back
    // the same path, which a URL put together as plain text might not do.
    QDir(game.dir.path({})).mkdir(QStringLiteral("Grand Prix 3"));
    const QString gameDir = game.dir.path(QStringLiteral("Grand Prix 3"));
    // The editor looks for its files in the current directory, so this has to come before
    // startEditor().
    QDir::setCurrent(gameDir);
    const QString help = gameDir + QStringLiteral("/VANTRL-help.htm");
    QVERIFY(writeAll(help, "<html></html>"));
    auto editor = startEditor();
    QFile::remove(help); // not looked for again
    click(*editor, Button::kHelpId);
    QCOMPARE(game.platform.urls, QList<QUrl>{QUrl::fromLocalFile(help)});
    QCOMPARE(game.platform.urls[0].toLocalFile(), help);
}

void EditorTest::helpWithoutPageSaysSo() {
    Game game;
    game.dir.writeExe(factorySet().records());
    auto editor = startEditor();
    click(*editor, Button::kHelpId);
    QVERIFY(game.platform.urls.isEmpty());
    // A gp3.exe was written first, so start-up has nothing to say, and the one message counted is
    // the one about the help page.
    QCOMPARE(game.platform.messages.size(), 1);
    QVERIFY(game.platform.messages[0].request.text.contains(ui::kHelpFileName));
}

void EditorTest::onlyARegularFileIsAHelpPage_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("isHelpPage");
    QTest::newRow("file") << "file" << true;
    QTest::newRow("folder") << "folder" << false;
#ifdef Q_OS_UNIX
    QTest::newRow("link to a file") << "link to a file" << true;
    QTest::newRow("link to a device") << "link to a device" << false;
    QTest::newRow("named pipe") << "named pipe" << false;
#endif
}

// What stands under the help page's name at start-up decides: a page to
// open, or the note that there is none.
void EditorTest::onlyARegularFileIsAHelpPage() {
    QFETCH(QString, kind);
    QFETCH(bool, isHelpPage);
    Game game;
    game.dir.writeExe(factorySet().records());
    const QString help = game.dir.path(ui::kHelpFileName);
    // Declared ahead of the branches because it has to stay open while the editor looks for the
    // page further down. Only the named pipe row opens it; for the other kinds it is an unopened
    // file object.
    QFile pipeWriter(help);
    if (kind == QLatin1String("file")) {
        QVERIFY(writeAll(help, "<html></html>"));
    } else if (kind == QLatin1String("folder")) {
        QVERIFY(QDir().mkdir(help));
#ifdef Q_OS_UNIX
    } else if (kind == QLatin1String("link to a file")) {
        QVERIFY(writeAll(game.dir.path(QStringLiteral("page.htm")), "<html></html>"));
        // The target is given as a relative name, which resolves from the folder the link is in,
        // so the link leads to the page.htm written just before.
        QVERIFY(QFile::link(QStringLiteral("page.htm"), help));
    } else if (kind == QLatin1String("link to a device")) {
        QVERIFY(QFile::link(QStringLiteral("/dev/null"), help));
    } else {
        // Reached by whatever kind is not named above, which is the named pipe. A new kind needs
        // its own branch ahead of this one.
        QCOMPARE(::mkfifo(QFile::encodeName(help).constData(), 0600), 0);
        // Held open for writing, so that a probe that opens the pipe fails
        // this test at once instead of waiting for a writer.
        QVERIFY(pipeWriter.open(QIODevice::ReadWrite | QIODevice::Unbuffered));
#endif
    }
    auto editor = startEditor();
    click(*editor, Button::kHelpId);
    if (isHelpPage) {
        QVERIFY(game.platform.messages.isEmpty());
        // absoluteFilePath does not follow links, so for the linked page the URL has to carry the
        // help page's own name and not page.htm.
        QCOMPARE(game.platform.urls,
                 QList<QUrl>{QUrl::fromLocalFile(QFileInfo(help).absoluteFilePath())});
    } else {
        QVERIFY(game.platform.urls.isEmpty());
        QCOMPARE(game.platform.messages.size(), 1);
        QVERIFY(game.platform.messages[0].request.text.startsWith(
            QStringLiteral("There is no help page")));
    }
}

// Each failed command says which file and what did not happen (a failed
// Load does not speak of saving, a failed Save says it saved nothing), and
// changes no file and no value. A dropped file is refused as Load refuses it.
enum class Failure { None, Dropped, WriteFails };

// Each row gives a command, the file it meets and the words that must not appear. An empty first
// line means that the wording is left open and only the file name and the forbidden words are
// checked.
void EditorTest::failureMessagesSayWhatDidNotHappen_data() {
    QTest::addColumn<int>("command");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<int>("failure");
    QTest::addColumn<qint64>("exeBytes"); // gp3.exe cut to this length; 0: whole
    QTest::addColumn<QString>("firstLine");
    QTest::addColumn<QStringList>("neverSaid");
    const QString notLoaded =
        QStringLiteral("The physics file was not loaded; nothing has changed.");
    const QString notSaved = QStringLiteral("The physics file was not saved.");
    const QStringList saving{QStringLiteral("saved"), QStringLiteral("written"),
                             QStringLiteral("Done.")};
    const QStringList loading{QStringLiteral("loaded"), QStringLiteral("Done.")};
    const QStringList exeCommands{QStringLiteral("saved"), QStringLiteral("loaded"),
                                  QStringLiteral("Done."), kNotFound};
    const int none = int(Failure::None);
    QTest::newRow("Load of a missing file")
        << int(Button::kLoadId) << "none.qvp" << none << qint64(0) << notLoaded << saving;
    QTest::newRow("Load of a damaged file")
        << int(Button::kLoadId) << "damaged.qvp" << none << qint64(0) << notLoaded << saving;
    QTest::newRow("Drop of a damaged file")
        << int(Button::kLoadId) << "damaged.qvp" << int(Failure::Dropped) << qint64(0) << notLoaded
        << saving;
    QTest::newRow("Save into a missing folder")
        << int(Button::kSaveId) << "no folder/set.qvp" << none << qint64(0) << notSaved << loading;
    QTest::newRow("Import of a short gp3.exe")
        << int(Button::kImportId) << "gp3.exe" << none << qint64(1000) << QString() << exeCommands;
    QTest::newRow("Update of a short gp3.exe")
        << int(Button::kUpdateId) << "gp3.exe" << none << qint64(1000) << QString() << exeCommands;
    // One byte less than the end of the map: the last stored value is incomplete, although nearly
    // everything is there. It checks the boundary that a file of 1000 bytes is far away from.
    QTest::newRow("Update of a gp3.exe one byte short of the map")
        << int(Button::kUpdateId) << "gp3.exe" << none << qint64(kExeMapEnd - 1) << QString()
        << exeCommands;
    QTest::newRow("Update whose write fails")
        << int(Button::kUpdateId) << "gp3.exe" << int(Failure::WriteFails) << qint64(0) << QString()
        << exeCommands;
}

void EditorTest::failureMessagesSayWhatDidNotHappen() {
    QFETCH(int, command);
    QFETCH(QString, fileName);
    QFETCH(int, failure);
    QFETCH(qint64, exeBytes);
    QFETCH(QString, firstLine);
    QFETCH(QStringList, neverSaid);
    // Fails write operations and lets the others through, so the Update gets as far as opening and
    // reading its files before it meets the error.
    struct FailWrites final : FaultInjector {
        bool shouldFail(FileOp op, const QString&) override { return op == FileOp::Write; }
    } failWrites;
    Game game;
    game.dir.writeExe(factorySet().records());
    // Present in every row, used or not. It is shorter than the 188 bytes of the format and holds
    // nothing but zeros.
    QVERIFY(writeAll(game.dir.path(QStringLiteral("damaged.qvp")), QByteArray(100, '\0')));
    auto editor = startEditor();
    const QString path = game.dir.path(fileName);
    game.platform.fileNames = {path};
    if (exeBytes > 0) {
        // Cut after start-up, so the editor has imported the whole file and shows the factory
        // values. The command is then the first to meet the short one, and the check that no value
        // changed has something to compare with.
        QVERIFY(writeAll(game.dir.exePath(), readAll(game.dir.exePath()).left(exeBytes)));
    }
    const QStringList filesBefore = entriesOf(game.dir.path({}));
    const QByteArray exeBefore = readAll(game.dir.exePath());
    if (Failure(failure) == Failure::Dropped) {
        const std::unique_ptr<QMimeData> data(filesData({path}));
        // The drop itself is accepted, as a physics file is offered; that its contents are damaged
        // shows on loading and is told by a message. No dialog may open for it.
        QVERIFY(dropOn(editor.get(), *data));
        QVERIFY(game.platform.fileRequests.isEmpty());
    } else {
        if (Failure(failure) == Failure::WriteFails) {
            setFaultInjector(&failWrites);
        }
        click(*editor, Button(command));
        // Taken away right after the click and before the first check. The injector is set for the
        // whole process and points to a local of this function, and a failed check returns at
        // once.
        setFaultInjector(nullptr);
    }
    QStringList shown = game.platform.messageTexts();
    if (command == Button::kUpdateId) {
        QCOMPARE(shown.value(0), QStringLiteral("Overwrite GP3.exe?"));
        // The question belongs to Update alone. With it gone, the rows can share the checks on the
        // one message that remains.
        shown.removeFirst();
    }
    QCOMPARE(shown.size(), 1);
    const QString text = shown[0];
    if (!firstLine.isEmpty()) {
        QCOMPARE(text.section(QLatin1Char('\n'), 0, 0), firstLine);
    }
    // The message has to give the file's own name, so for "no folder/set.qvp" it is "set.qvp" that
    // is looked for.
    QVERIFY2(text.contains(QFileInfo(fileName).fileName()), qPrintable(text));
    for (const QString& never : neverSaid) {
        QVERIFY2(!text.contains(never, Qt::CaseInsensitive), qPrintable(text));
    }
    verifyShows(*editor, factorySet().records());
    QCOMPARE(entriesOf(game.dir.path({})), filesBefore);
    QVERIFY(readAll(game.dir.exePath()) == exeBefore);
    if (Failure(failure) == Failure::Dropped) {
        // The same file again, this time by the dialog: the drop used no file name, so the queued
        // one is still there. Text and icon must match, which holds the two ways of loading to one
        // wording.
        click(*editor, Button::kLoadId);
        QCOMPARE(game.platform.messages.size(), 2);
        QCOMPARE(game.platform.messages[1].request.text, text);
        QCOMPARE(game.platform.messages[1].request.icon, game.platform.messages[0].request.icon);
    }
}

#ifdef Q_OS_LINUX
void EditorTest::dialogNameThatShowsLikeAnotherIsRefused_data() {
    QTest::addColumn<int>("command");
    QTest::addColumn<QString>("firstLine");
    QTest::newRow("Load") << int(Button::kLoadId)
                          << "The physics file was not loaded; nothing has changed.";
    QTest::newRow("Save") << int(Button::kSaveId) << "The physics file was not saved.";
}

// A folder holds a file whose name is not UTF-8 ("\xe9t\xe9.qvp") and one whose
// name is what a dialog shows for it ("\uFFFDt\uFFFD.qvp"). The name the dialog
// gives names the other file: Load and Save refuse it, naming it, and touch
// neither file.
void EditorTest::dialogNameThatShowsLikeAnotherIsRefused() {
    QFETCH(int, command);
    QFETCH(QString, firstLine);
    Game game;
    game.dir.writeExe(factorySet().records());
    // Put together as bytes. The name is not valid UTF-8, and a path kept as a QString could not
    // be turned back into these bytes.
    const QByteArray rawPath = QFile::encodeName(game.dir.path({})) + "/\xe9t\xe9.qvp";
    const QByteArray rawContent = encodePhysicsFile(refreshedTunedSet().records());
    // Uses the system call, which takes the name as bytes. O_EXCL makes it fail if something
    // already stands there, so the file read again at the end is known to be the one made here.
    const int raw = ::open(rawPath.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    QVERIFY(raw >= 0);
    QCOMPARE(::write(raw, rawContent.constData(), size_t(rawContent.size())),
             ssize_t(rawContent.size()));
    ::close(raw);
    const QString shownName = QStringLiteral("\uFFFDt\uFFFD.qvp");
    const QString lookAlike = game.dir.path(shownName);
    ParameterSet other = refreshedTunedSet();
    // Gives the look-alike contents of its own. Whichever of the two files a Load took by mistake,
    // the factory values expected below would be gone.
    other.chassis.m_mass = 700;
    const QByteArray lookAlikeContent = encodePhysicsFile(other.records());
    QVERIFY(writeAll(lookAlike, lookAlikeContent));
    auto editor = startEditor();
    game.platform.fileNames = {lookAlike};
    click(*editor, Button(command));
    const QStringList shown = game.platform.messageTexts();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].section(QLatin1Char('\n'), 0, 0), firstLine);
    QVERIFY2(shown[0].contains(shownName), qPrintable(shown[0]));
    verifyShows(*editor, factorySet().records());
    QVERIFY(readAll(lookAlike) == lookAlikeContent);
    const int rawRead = ::open(rawPath.constData(), O_RDONLY);
    QVERIFY(rawRead >= 0);
    // One byte longer than what was written, so a file that has grown gives a longer read and does
    // not pass as unchanged.
    QByteArray rawNow(int(rawContent.size()) + 1, '\0');
    const ssize_t got = ::read(rawRead, rawNow.data(), size_t(rawNow.size()));
    ::close(rawRead);
    QVERIFY(rawNow.left(int(got)) == rawContent);
}
#endif

// Two clicks must give two mail URLs: the button stays usable after the first and the request is
// not held back as a repeat.
void EditorTest::contactStartsAnEmailEachClick() {
    Game game;
    game.dir.writeExe(factorySet().records());
    auto editor = startEditor();
    editor->sheet().SetActivePage(kAboutPageIndex);
    auto* contact = qobject_cast<QPushButton*>(
        pageAt(*editor, kAboutPageIndex).GetDlgItem(ui::kContactButtonId));
    QCOMPARE(contact->text(), ui::kContactAddress);
    QTest::mouseClick(contact, Qt::LeftButton);
    QTest::mouseClick(contact, Qt::LeftButton);
    const QUrl mail(QStringLiteral("mailto:") + ui::kContactAddress);
    QCOMPARE(game.platform.urls, (QList<QUrl>{mail, mail}));
    QVERIFY(pageAt(*editor, kAboutPageIndex)
                .findChild<QLabel*>(QStringLiteral("versionText"))
                ->text() == QStringLiteral("Vantrel v ") + ui::kVersion);
}

// The low four bits of a system command belong to Windows and have to be masked off before
// comparing: 0x001F & 0xFFF0 is 0x0010, the About item. Close and move are not the editor's own,
// and the false returned for them leaves them to the system.
void EditorTest::aboutBoxFromTheSystemCommand_data() {
    QTest::addColumn<unsigned>("command");
    QTest::addColumn<bool>("opens");
    QTest::newRow("about") << 0x0010u << true;
    QTest::newRow("about, low bits set") << 0x001Fu << true;
    QTest::newRow("close") << 0xF060u << false;
    QTest::newRow("move") << 0xF010u << false;
}

void EditorTest::aboutBoxFromTheSystemCommand() {
    QFETCH(unsigned, command);
    QFETCH(bool, opens);
    Game game;
    game.dir.writeExe(factorySet().records());
    auto editor = startEditor();
    QString title;
    QString version;
    if (opens) {
        // Set up before the command, because the box is modal and OnSysCommand does not return
        // until it is closed. Title and version are copied while the box is open, as it may be
        // gone afterwards.
        whenModalShows<ui::CAboutDlg>([&](ui::CAboutDlg* box) {
            title = box->windowTitle();
            version = box->findChild<QLabel*>(QStringLiteral("versionText"))->text();
            box->accept();
        });
    }
    // In the rows that open nothing no wait was set, so title and version stay empty, and a false
    // result goes with them.
    QCOMPARE(editor->OnSysCommand(command), opens);
    QCOMPARE(title, opens ? QStringLiteral("About Quorvel") : QString());
    QCOMPARE(version, opens ? QStringLiteral("Quorvel Version ") + ui::kVersion : QString());
    QVERIFY(editor->isVisible());
}

#ifdef Q_OS_WIN
// Windows owns the system menu: the item is found there by its command, and
// the command as the menu sends it (the low four bits are the system's own)
// opens the box.
void EditorTest::aboutBoxFromTheSystemMenu() {
    Game game;
    game.dir.writeExe(factorySet().records());
    auto editor = startEditor();
    const auto window = reinterpret_cast<HWND>(editor->winId());
    wchar_t item[64] = {};
    // Looks the item up by its command and not by its position, so other entries in the menu do
    // not matter. A result of 0 would mean that there is no such item.
    QVERIFY(GetMenuStringW(GetSystemMenu(window, FALSE), 0x0010, item, 64, MF_BYCOMMAND) > 0);
    QCOMPARE(QString::fromWCharArray(item), QStringLiteral("&About Quorvel..."));
    QVERIFY(GetMenuStringW(GetSystemMenu(window, FALSE), 0x0030, item, 64, MF_BYCOMMAND) > 0);
    QCOMPARE(QString::fromWCharArray(item),
             QStringLiteral("&Restore gp3.exe from Its Safety Copy..."));
    QString title;
    whenModalShows<ui::CAboutDlg>([&title](ui::CAboutDlg* box) {
        title = box->windowTitle();
        box->accept();
    });
    // SendMessageW returns when the message has been handled, which is after the callback has
    // closed the box, so the title is set by the next line. The 0x3 stands for the bits that the
    // system may put into the command.
    SendMessageW(window, WM_SYSCOMMAND, 0x0010 | 0x3, 0);
    QCOMPARE(title, QStringLiteral("About Quorvel"));
    QVERIFY(editor->isVisible());
}

// A fixed-size dialog: the frame cannot be dragged, and the menu offers
// neither Size nor Maximize.
void EditorTest::systemMenuOffersNoOtherSize() {
    Game game;
    auto editor = startEditor();
    QVERIFY(editor->windowFlags().testFlag(Qt::MSWindowsFixedSizeDialogHint));
    const auto window = reinterpret_cast<HWND>(editor->winId());
    // Either style bit would let the user change the size: WS_THICKFRAME by dragging the frame,
    // WS_MAXIMIZEBOX by the button in the title bar.
    QCOMPARE(GetWindowLongW(window, GWL_STYLE) & (WS_THICKFRAME | WS_MAXIMIZEBOX), 0);
    const HMENU menu = GetSystemMenu(window, FALSE);
    for (const UINT command : {SC_SIZE, SC_MAXIMIZE}) {
        // GetMenuState gives -1 for an item that is not in the menu, which is stronger than
        // finding it greyed.
        QCOMPARE(GetMenuState(menu, command, MF_BYCOMMAND), static_cast<UINT>(-1));
    }
    // Close must be found. This shows that the menu was really read, as a wrong handle would give
    // -1 for every command and pass the loop above.
    QVERIFY(GetMenuState(menu, SC_CLOSE, MF_BYCOMMAND) != static_cast<UINT>(-1));
}
#endif

// Where a window manager owns the system menu (Linux, and Wine, whose
// window manager's Alt+Space opens its own menu) the context menu offers
// the item; on Windows itself the system menu has it.
void EditorTest::aboutBoxFromTheContextMenu() {
#ifdef Q_OS_WIN
    if (!ui::runsUnderWine()) {
        QSKIP("Windows itself offers the item in the system menu only");
    }
#endif
    Game game;
    game.dir.writeExe(factorySet().records());
    auto editor = startEditor();
    QString title;
    whenModalShows<ui::CAboutDlg>([&title](ui::CAboutDlg* box) {
        title = box->windowTitle();
        box->accept();
    });
    // The choice is made by the item's text, and the texts of the whole menu come back. The
    // comparison therefore also fixes what else the menu offers and in which order.
    QCOMPARE(
        chooseFromContextMenu(*editor, QStringLiteral("&About Quorvel...")),
        (QStringList{QStringLiteral("Change &Game Folder..."), QStringLiteral("&About Quorvel..."),
                     QStringLiteral("&Restore gp3.exe from Its Safety Copy...")}));
    QCOMPARE(title, QStringLiteral("About Quorvel"));
}

void EditorTest::enterPressesOnlyAFocusedButton() {
    Game game;
    game.dir.writeExe(factorySet().records());
    auto editor = startEditor();
    QLineEdit* mass = editOf(*editor, FieldId::mass);
    typeInto(mass, QStringLiteral("700"));
    // The main Return key and the one on the number pad are different keys to Qt, and a QDialog by
    // itself answers both by pressing its default button. Here neither may press anything while an
    // edit has the focus.
    QTest::keyClick(mass, Qt::Key_Return);
    QTest::keyClick(mass, Qt::Key_Enter);
    // accept() is called directly as well: however it is reached, it must not close the editor.
    editor->accept();
    QVERIFY(editor->isVisible());
    QVERIFY(game.platform.messages.isEmpty() && game.platform.fileRequests.isEmpty());
    QCOMPARE(mass->text(), QStringLiteral("700"));
    // Import has the focus: Enter presses it, and the import replaces the edit.
    auto* import = qobject_cast<QPushButton*>(ui::findControl(editor.get(), Button::kImportId));
    import->setFocus();
    QTest::keyClick(import, Qt::Key_Return);
    QCOMPARE(mass->text(), QStringLiteral("605"));
}

// Cancel and the close box end the run at once: not even an entry being
// typed is looked at.
void EditorTest::cancelClosesTheWindow_data() {
    QTest::addColumn<bool>("closeBox");
    QTest::newRow("Cancel") << false;
    QTest::newRow("close box") << true;
}

void EditorTest::cancelClosesTheWindow() {
    QFETCH(bool, closeBox);
    Game game;
    game.dir.writeExe(factorySet().records());
    auto editor = startEditor();
    editor->sheet().SetActivePage(int(Page::Drivetrain));
    // Not a number, so any reading of the page on the way out would bring up a message. The empty
    // message list at the end shows that neither way of closing looks at it.
    typeInto(editOf(*editor, FieldId::maxRpm), QStringLiteral("fast"));
    if (closeBox) {
        editor->close();
    } else {
        click(*editor, Button::kCancelId);
    }
    QVERIFY(!editor->isVisible());
    QCOMPARE(editor->result(), int(QDialog::Rejected));
    QVERIFY(game.platform.messages.isEmpty());
}

// The icon comes once the first frame is drawn.
void EditorTest::windowHasAFixedSizeAndTheIcon() {
    Game game;
    auto editor = startEditor();
    // Equal limits are what keep the window from being resized.
    QCOMPARE(editor->minimumSize(), editor->maximumSize());
    QCOMPARE(editor->windowTitle(), QStringLiteral("Vantrel"));
    for (int side : {16, 32, 48}) {
        // Tried again until it holds or times out, because the icon is set after the first frame
        // and not by the time startEditor() returns.
        QTRY_VERIFY(editor->windowIcon().availableSizes().contains(QSize(side, side)));
    }
}

// A window of the editor's made before the editor's first frame, as a
// question at start-up is, carries the editor's icon all the same.
void EditorTest::windowMadeBeforeTheFirstFrameHasTheIcon() {
    Game game;
    // Built and never shown, so no first frame is drawn. The question's icon is checked at once,
    // without waiting, because a message at start-up cannot wait for one either.
    ui::CEditorDlg editor;
    const QMessageBox question(&editor);
    for (int side : {16, 32, 48}) {
        QVERIFY(question.windowIcon().availableSizes().contains(QSize(side, side)));
    }
}

// The three images are shown pixel for pixel; a larger size is drawn at
// that size, not stretched from the largest image: from the drawing, or
// where Qt has no SVG renderer from the drawing's 256-pixel picture.
void EditorTest::iconIsDrawnAtSizesBeyondTheImages() {
    const QIcon icon = ui::applicationIcon();
    for (int side : {16, 32, 48}) {
        const QImage expected = QImage(QStringLiteral(":/icons/vantrel-%1.png").arg(side))
                                    .convertToFormat(QImage::Format_ARGB32_Premultiplied);
        // The ratio of 1.0 asks for exactly side by side pixels whatever the screen's scaling.
        // Both images are brought to one format first, since QImage counts images of different
        // formats as different.
        QCOMPARE(icon.pixmap(QSize(side, side), 1.0)
                     .toImage()
                     .convertToFormat(QImage::Format_ARGB32_Premultiplied),
                 expected);
    }
    const QImage large = icon.pixmap(QSize(128, 128), 1.0).toImage();
    QCOMPARE(large.size(), QSize(128, 128));
    // The expected picture is drawn straight from the SVG at 128 pixels. Where that gives no
    // image, the 256-pixel picture scaled down takes its place, so the test also runs with a Qt
    // that has no SVG renderer.
    QImage drawn =
        QIcon(QStringLiteral(":/icons/vantrel.svg")).pixmap(QSize(128, 128), 1.0).toImage();
    if (drawn.isNull()) {
        drawn =
            QIcon(QStringLiteral(":/icons/vantrel-256.png")).pixmap(QSize(128, 128), 1.0).toImage();
    }
    QCOMPARE(large.convertToFormat(drawn.format()), drawn);
}

namespace {

// The largest difference of two images of one size in any channel of any
// pixel.
int largestChannelDifference(const QImage& a, const QImage& b) {
    // Runs over the size of the first image, so both must have the same size; the caller checks
    // that beforehand. Equal images give 0, and one pixel whose red is 200 in one and 203 in the
    // other is enough for 3.
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            largest =
                std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                          std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    }
    return largest;
}

} // namespace

// The 256-pixel picture is the drawing as Qt draws it: a changed drawing
// whose picture was not drawn again fails here. The picture was drawn by
// Linux's Qt; another build of Qt Svg may round an edge pixel otherwise.
void EditorTest::largestPictureIsTheDrawing() {
    const QImage drawing =
        QIcon(QStringLiteral(":/icons/vantrel.svg")).pixmap(QSize(256, 256), 1.0).toImage();
    if (drawing.isNull()) {
        QSKIP("this Qt has no SVG renderer to draw the picture with");
    }
    const QImage picture = QImage(QStringLiteral(":/icons/vantrel-256.png"))
                               .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QCOMPARE(picture.size(), QSize(256, 256));
    // Has to hold before the comparison below, which reads both images at the positions of the
    // first.
    QCOMPARE(drawing.size(), picture.size());
    // Allows 4 steps out of 255 in a channel, enough for edges rounded differently and far too
    // little for a changed shape or colour.
    QVERIFY(largestChannelDifference(drawing.convertToFormat(QImage::Format_ARGB32_Premultiplied),
                                     picture) <= 4);
}

// An icon theme that has the editor's icon: it replaces the built-in icon,
// though only after the window is on the screen.
void EditorTest::themeIconWinsOnceTheWindowIsShown() {
    QTemporaryDir themes;
    // The smallest theme Qt will read: an index naming one folder of 48-pixel icons. The picture
    // in it carries the program's id as its name, the name under which the editor asks for its
    // icon.
    QVERIFY(QDir(themes.path()).mkpath(QStringLiteral("test/48x48/apps")));
    QVERIFY(writeAll(themes.filePath(QStringLiteral("test/index.theme")),
                     "[Icon Theme]\nName=test\nDirectories=48x48/apps\n\n"
                     "[48x48/apps]\nSize=48\nType=Fixed\n"));
    QVERIFY(QFile::copy(
        QStringLiteral(":/icons/vantrel-48.png"),
        themes.filePath(QStringLiteral("test/48x48/apps/") + ui::kAppId + QStringLiteral(".png"))));
    // Search paths and theme name are settings of the whole process, so they are remembered here
    // and put back near the end for the tests that follow.
    const QStringList searchPaths = QIcon::themeSearchPaths();
    const QString themeName = QIcon::themeName();
    QIcon::setThemeSearchPaths({themes.path()});
    QIcon::setThemeName(QStringLiteral("test"));
    Game game;
    auto editor = std::make_unique<ui::CEditorDlg>();
    // An icon made from built-in images has no theme name, so this is empty until the theme's icon
    // takes over. That makes the name a way to tell the two apart without comparing pixels.
    const QString before = editor->windowIcon().name();
    editor->show();
    const bool exposed = QTest::qWaitForWindowExposed(editor.get());
    QTRY_COMPARE(editor->windowIcon().name(), ui::kAppId);
    QIcon::setThemeSearchPaths(searchPaths);
    QIcon::setThemeName(themeName);
    QVERIFY(exposed);
    QCOMPARE(before, QString());
}

// Under hicolor, the theme every theme falls back to, the editor's name
// stands only for the pictures its package installs, the built-in ones: the
// theme is not read, even where another picture stands under that name.
// Under any other theme its icon wins.
void EditorTest::fallbackThemeIsNotRead() {
    QTemporaryDir themes;
    for (const QString& theme : {QStringLiteral("hicolor"), QStringLiteral("test")}) {
        QVERIFY(QDir(themes.path()).mkpath(theme + QStringLiteral("/48x48/apps")));
        QVERIFY(writeAll(themes.filePath(theme + QStringLiteral("/index.theme")),
                         "[Icon Theme]\nName=" + theme.toLatin1() +
                             "\nDirectories=48x48/apps\n\n[48x48/apps]\nSize=48\nType=Fixed\n"));
        // The 16-pixel picture is put in on purpose, as it is not the built-in icon passed below.
        // If hicolor were read after all, the result would be another icon.
        QVERIFY(QFile::copy(QStringLiteral(":/icons/vantrel-16.png"),
                            themes.filePath(theme + QStringLiteral("/48x48/apps/") + ui::kAppId +
                                            QStringLiteral(".png"))));
    }
    const QStringList searchPaths = QIcon::themeSearchPaths();
    const QString themeName = QIcon::themeName();
    QIcon::setThemeSearchPaths({themes.path()});
    const QIcon builtIn(QStringLiteral(":/icons/vantrel-48.png"));
    QIcon::setThemeName(QStringLiteral("hicolor"));
    // The cache key belongs to one icon and its copies, so an equal key means that the icon passed
    // in was handed back and not a similar one made from the theme.
    const bool fallbackGaveBuiltIn =
        ui::themeIcon(ui::kAppId, builtIn).cacheKey() == builtIn.cacheKey();
    QIcon::setThemeName(QStringLiteral("test"));
    const QString otherGave = ui::themeIcon(ui::kAppId, builtIn).name();
    // Put back before the results are checked. A failed check leaves the function at once, and the
    // tests after it would then run with this temporary theme.
    QIcon::setThemeSearchPaths(searchPaths);
    QIcon::setThemeName(themeName);
    QVERIFY(fallbackGaveBuiltIn);
    QCOMPARE(otherGave, ui::kAppId);
}

// The About picture is read when its page is first shown, into the place
// kept for it: nothing moves.
void EditorTest::aboutPictureTakesItsPlaceWhenShown() {
    Game game;
    auto editor = startEditor();
    const QSize window = editor->size();
    auto* picture = pageAt(*editor, kAboutPageIndex).findChild<QLabel*>(QStringLiteral("picture"));
    QVERIFY(picture);
    // Taken while the page has not been shown yet. Compared again afterwards, it shows that the
    // place for the picture was already counted in, so that loading it moves neither the page nor
    // the window.
    const QSize page = pageAt(*editor, kAboutPageIndex).sizeHint();
    editor->sheet().SetActivePage(kAboutPageIndex);
    QVERIFY(picture->isVisible());
    QCOMPARE(picture->pixmap().size(), QSize(229, 300));
    // The space inside the label's frame equals the picture's size in pixels, so it is shown
    // without scaling and without a cut edge.
    QCOMPARE(picture->contentsRect().size(), QSize(229, 300));
    QCOMPARE(pageAt(*editor, kAboutPageIndex).sizeHint(), page);
    QCOMPARE(editor->size(), window);
}

// The size of a built-in picture, needed before the first frame, is read
// from the file's header; whatever is not a whole PNG header has none.
void EditorTest::pictureSizeFromItsHeader_data() {
    // The rows break one part of the header at a time. The type of the first chunk is at byte 12,
    // the width at 16 and the height at 20, so the part that is needed ends at 24: left(23) lacks
    // the last byte of the height.
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<QSize>("size");
    const QByteArray about = readAll(QStringLiteral(":/about.png"));
    QByteArray noWidth = about;
    noWidth.replace(16, 4, QByteArray(4, '\0'));
    QByteArray otherChunk = about;
    otherChunk.replace(12, 4, "gAMA");
    QTest::newRow("the About picture") << about << QSize(229, 300);
    QTest::newRow("the largest icon image")
        << readAll(QStringLiteral(":/icons/vantrel-48.png")) << QSize(48, 48);
    QTest::newRow("a drawing") << readAll(QStringLiteral(":/icons/vantrel.svg")) << QSize();
    QTest::newRow("a header cut short") << about.left(23) << QSize();
    QTest::newRow("a width of 0") << noWidth << QSize();
    QTest::newRow("another chunk first") << otherChunk << QSize();
    QTest::newRow("an empty file") << QByteArray() << QSize();
}

void EditorTest::pictureSizeFromItsHeader() {
    QFETCH(QByteArray, contents);
    QFETCH(QSize, size);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("picture.png"));
    QVERIFY(writeAll(path, contents));
    QCOMPARE(ui::pngSize(path), size);
    // A file that does not exist gives the same empty size as one that is no picture, so a caller
    // has one case to handle.
    QCOMPARE(ui::pngSize(folder.filePath(QStringLiteral("none.png"))), QSize());
}

// Each step is "load NAME", "save NAME" or "drop NAME", NAME relative to the
// game directory; an empty NAME cancels the dialog. folders lists, for each
// dialog in turn, where it was asked to open ("" for the platform's choice).
void EditorTest::fileDialogsOpenInTheFolderLastUsed_data() {
    // The last step of each row is a cancelled dialog that does nothing but record where it
    // opened. In the longest row the save to packs makes the load open there, the load from sets
    // makes the next save open there, and so on.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("folders");
    QTest::newRow("load then save")
        << QStringList{"load sets/a.qvp", "save "} << QStringList{"", "sets"};
    QTest::newRow("save then load")
        << QStringList{"save packs/b.qvp", "load "} << QStringList{"", "packs"};
    QTest::newRow("the last of several")
        << QStringList{"save packs/b.qvp", "load sets/a.qvp", "save sets/c.qvp", "load "}
        << QStringList{"", "packs", "sets", "sets"};
    QTest::newRow("a cancelled dialog keeps it")
        << QStringList{"load sets/a.qvp", "save ", "load "} << QStringList{"", "sets", "sets"};
    // The damaged file brings a message, which this test does not look at; what counts is that its
    // folder was remembered although nothing was loaded.
    QTest::newRow("a file refused on loading still counts")
        << QStringList{"load sets/damaged.qvp", "save "} << QStringList{"", "sets"};
    // Three steps and two folders: a drop opens no dialog, but the folder of the dropped file is
    // where the next one opens.
    QTest::newRow("a dropped file counts")
        << QStringList{"load sets/a.qvp", "drop packs/b.qvp", "save "} << QStringList{"", "packs"};
}

void EditorTest::fileDialogsOpenInTheFolderLastUsed() {
    QFETCH(QStringList, steps);
    QFETCH(QStringList, folders);
    Game game;
    game.dir.writeExe(factorySet().records());
    const QDir root(game.dir.path({}));
    for (const QString& folder : {QStringLiteral("sets"), QStringLiteral("packs")}) {
        QVERIFY(root.mkdir(folder));
    }
    const QByteArray physics = encodePhysicsFile(factorySet().records());
    QVERIFY(writeAll(root.filePath(QStringLiteral("sets/a.qvp")), physics));
    QVERIFY(writeAll(root.filePath(QStringLiteral("packs/b.qvp")), physics));
    // Cut to 100 of its 188 bytes, so that loading it is refused.
    QVERIFY(writeAll(root.filePath(QStringLiteral("sets/damaged.qvp")), physics.left(100)));
    auto editor = startEditor();
    for (const QString& step : steps) {
        const QString command = step.section(QLatin1Char(' '), 0, 0);
        const QString name = step.section(QLatin1Char(' '), 1);
        const QString path = name.isEmpty() ? QString() : root.filePath(name);
        if (command == QLatin1String("drop")) {
            const std::unique_ptr<QMimeData> data(filesData({path}));
            QVERIFY(dropOn(editor.get(), *data));
            continue;
        }
        // For an empty name nothing is queued, and the fake platform then answers the dialog as
        // cancelled.
        if (!path.isEmpty()) {
            game.platform.fileNames.append(path);
        }
        click(*editor, command == QLatin1String("load") ? Button::kLoadId : Button::kSaveId);
    }
    QCOMPARE(game.platform.fileRequests.size(), folders.size());
    for (qsizetype i = 0; i < folders.size(); ++i) {
        // An empty request means that no folder has been used yet in this run and that the choice
        // is left to the platform.
        const QString expected = folders[i].isEmpty() ? QString() : root.filePath(folders[i]);
        QCOMPARE(game.platform.fileRequests[i].folder, expected);
    }
}

// From every page, with the focus in an edit the user has just typed into:
// the key does what a click on the button does, leaving the edit first (so
// its operation shows in the edit that follows it), and changes no caption.
void EditorTest::shortcutsActAsClickingTheirButton_data() {
    // A typed field of -1 marks a row without an edit, as on the About page. The following field
    // and its text are then not looked at either.
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("typedField");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("followingField");
    QTest::addColumn<QString>("follows");
    QTest::addColumn<QKeySequence>("keys");
    QTest::addColumn<QString>("command");
    struct Typing {
        const char* page;
        Page index;
        FieldId typed;
        const char* text;
        FieldId following;
        const char* follows;
    };
    // At the factory values: the rear weight is 100 less the front, the
    // actual power is the human one at 16600 RPM, the easy grip is the front
    // lateral grip.
    const Typing typings[] = {
        {"Chassis/General", Page::Chassis, FieldId::frontWeight, "40", FieldId::rearWeight, "60"},
        {"Engine/Drivetrain", Page::Drivetrain, FieldId::humanRacePower, "700",
         FieldId::actualRacePower, "700"},
        {"Tires", Page::Tires, FieldId::frontLatGrip, "1900", FieldId::easyGrip, "1900"},
    };
    const std::pair<const char*, QKeySequence> keys[] = {
        {"save", QKeySequence(Qt::CTRL | Qt::Key_S)},
        {"load", QKeySequence(Qt::CTRL | Qt::Key_O)},
        {"help", QKeySequence(Qt::Key_F1)},
    };
    // Three keys from three pages with an edit, and once more each from the About page: twelve
    // rows.
    for (const auto& [command, sequence] : keys) {
        for (const Typing& typing : typings) {
            QTest::addRow("%s from %s", command, typing.page)
                << int(typing.index) << int(typing.typed) << QString::fromLatin1(typing.text)
                << int(typing.following) << QString::fromLatin1(typing.follows) << sequence
                << QString::fromLatin1(command);
        }
        QTest::addRow("%s from About", command)
            << 3 << -1 << QString() << -1 << QString() << sequence << QString::fromLatin1(command);
    }
}

void EditorTest::shortcutsActAsClickingTheirButton() {
    QFETCH(int, page);
    QFETCH(int, typedField);
    QFETCH(QString, typed);
    QFETCH(int, followingField);
    QFETCH(QString, follows);
    QFETCH(QKeySequence, keys);
    QFETCH(QString, command);
    Game game;
    game.dir.writeExe(factorySet().records());
    QVERIFY(writeAll(game.dir.path(ui::kHelpFileName), "<html></html>"));
    auto editor = startEditor();
    editor->sheet().SetActivePage(page);
    QLineEdit* edit = nullptr;
    if (typedField >= 0) {
        // Looks the edit up on its own page. The About page has no such edit and never gets here,
        // because its typed field is -1.
        edit = editOf(pageOf(*editor, Page(page)), FieldId(typedField));
        typeInto(edit, typed);
        QVERIFY(edit->hasFocus());
    }
    // The key goes to the widget that has the focus, as a real key press would, and has to work
    // from inside an edit. The cast gives both branches one type, which the compiler needs here.
    QTest::keySequence(edit ? static_cast<QWidget*>(edit) : editor.get(), keys);
    QVERIFY(game.platform.messages.isEmpty());
    if (command == QLatin1String("help")) {
        QVERIFY(game.platform.fileRequests.isEmpty());
        QCOMPARE(game.platform.urls.size(), 1);
    } else {
        QVERIFY(game.platform.urls.isEmpty());
        QCOMPARE(game.platform.fileRequests.size(), 1);
        QCOMPARE(game.platform.fileRequests[0].mode, command == QLatin1String("save")
                                                         ? ui::FileDialogMode::Save
                                                         : ui::FileDialogMode::Open);
    }
    if (edit) {
        QCOMPARE(edit->text(), typed);
        // The following field changes when the edit before it is left. A front weight of 40 has to
        // show 60 at the rear, which proves that the shortcut left the edit as a click would have
        // done.
        QCOMPARE(textOf(*editor, FieldId(followingField)), follows);
    }
    QStringList captions;
    // Searches the window's own children only. The edits on the pages have numbers from the same
    // range, 1002 or 1019 for example, so a search that went down into the pages might meet
    // another control. The ids stand in the order of the captions expected below.
    for (int id : {2, 1000, 3, 1020, 1032, 1033, 1031}) {
        captions.append(qobject_cast<QPushButton*>(
                            ui::findControl(editor.get(), id, Qt::FindDirectChildrenOnly))
                            ->text());
    }
    QCOMPARE(captions, (QStringList{"Cancel", "Defaults", "Load", "Save", "Help",
                                    "Import from gp3.exe", "Update gp3.exe"}));
}

// A disabled button takes no click; an entry refused on leaving its edit
// keeps the focus, and the command does not run on top of the refusal.
void EditorTest::shortcutDoesNothingWhereNoClickWouldReachTheButton_data() {
    QTest::addColumn<bool>("disabled");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("said");
    // 16000 lies within the range, so leaving the edit has no reason to complain: the empty list
    // shows that the disabled button alone stops the command, and silently.
    QTest::newRow("disabled button") << true << "16000" << QStringList{};
    // 30000 is above the limit of 20000. The message must come once, from leaving the edit, and
    // not a second time from a Save that reads the page again.
    QTest::newRow("refused entry")
        << false << "30000" << QStringList{"Please enter a number between 0 and 20000."};
}

void EditorTest::shortcutDoesNothingWhereNoClickWouldReachTheButton() {
    QFETCH(bool, disabled);
    QFETCH(QString, typed);
    QFETCH(QStringList, said);
    Game game;
    game.dir.writeExe(factorySet().records());
    auto editor = startEditor();
    // The button is switched off and the shortcut is not touched, so it is the button's state that
    // the shortcut has to ask for.
    ui::findControl(editor.get(), Button::kSaveId, Qt::FindDirectChildrenOnly)
        ->setEnabled(!disabled);
    editor->sheet().SetActivePage(int(Page::Drivetrain));
    QLineEdit* maxRpm = editOf(*editor, FieldId::maxRpm);
    typeInto(maxRpm, typed);
    QTest::keySequence(maxRpm, QKeySequence(Qt::CTRL | Qt::Key_S));
    QCOMPARE(game.platform.messageTexts(), said);
    QVERIFY(game.platform.fileRequests.isEmpty());
    // For the refused entry this is the rule that the user stays where the mistake is. With the
    // button disabled the focus has no reason to move either.
    QVERIFY(maxRpm->hasFocus());
}

namespace {

// A physics file written out byte by byte at the format's literal offsets,
// with each field's value and the text its edit shows.
struct DroppedField {
    // value is a double for every field; where the format has an int32 it holds a whole number, so
    // the cast on writing loses nothing.
    FieldId id;
    double value; // an int32 where the format has one
    const char* shown;
};
// Each of these numbers has an exact double, as the fractions are halves, quarters or sixteenths,
// so the shown texts are exact too. The weights of 45 and 55 add up to 100, and the rebuild of the
// rear weight leaves them as they are.
constexpr DroppedField kDroppedFile[] = {
    {FieldId::downforceCoef, 44000, "44000"},
    {FieldId::mass, 612.5, "612.5"},
    {FieldId::humanRacePower, 780, "780"},
    {FieldId::humanQualyPower, 790, "790"},
    {FieldId::mechanicalGrip, -520000, "-520000"},
    {FieldId::inertiaX, 610, "610"},
    {FieldId::inertiaY, 655.25, "655.25"},
    {FieldId::inertiaZ, 101, "101"},
    {FieldId::upshiftPenalty, 2500, "2500"},
    {FieldId::frontTrack, 1460, "1460"},
    {FieldId::rearTrack, 1405, "1405"},
    {FieldId::downforceDragRatio, 2.25, "2.25"},
    {FieldId::brakingForce, 5600, "5600"},
    {FieldId::flywheelInertia, 0.0625, "0.0625"},
    {FieldId::finalDrive, 5.5, "5.5"},
    {FieldId::maxRpm, 16000, "16000"},
    {FieldId::frontLatGrip, 1980, "1980"},
    {FieldId::frontLongGrip, -1850.5, "-1850.5"},
    {FieldId::frontSlipAngle, -4.25, "-4.25"},
    {FieldId::rearLatGrip, 1975, "1975"},
    {FieldId::rearLongGrip, -1820, "-1820"},
    {FieldId::rearSlipAngle, -4.5, "-4.5"},
    {FieldId::frontWeight, 45, "45"},
    {FieldId::rearWeight, 55, "55"},
    {FieldId::wheelbase, 2950, "2950"},
    {FieldId::cogHeight, 250, "250"},
};

// Builds the file without the program's encoder, so an error shared by encoder and decoder cannot
// cancel itself out. The 188 bytes start as zeros, and each row of the layout puts its field's
// value at the row's offset.
QByteArray droppedFileBytes() {
    QByteArray bytes(188, '\0');
    for (const PhysicsRow& row : kPhysicsRows) {
        // Every field named in kPhysicsRows needs its entry in kDroppedFile, as the result is used
        // without a further check.
        const auto* field = std::find_if(std::begin(kDroppedFile), std::end(kDroppedFile),
                                         [&row](const DroppedField& f) { return f.id == row.id; });
        char* at = bytes.data() + row.offset;
        if (row.size == 4) {
            // The file is little-endian whatever the machine is: 780 in a 4-byte row becomes 0C 03
            // 00 00. The other rows take the 8 bytes of the double, through its bits.
            qToLittleEndian(static_cast<qint32>(field->value), at);
        } else {
            qToLittleEndian(std::bit_cast<quint64>(field->value), at);
        }
    }
    return bytes;
}

// Compares with literal texts, where verifyShows uses the model's formatter, and covers the fields
// of the dropped file and not the derived ones.
void verifyShowsDroppedFile(ui::CEditorDlg& editor) {
    for (const DroppedField& field : kDroppedFile) {
        QCOMPARE(textOf(editor, field.id), QString::fromLatin1(field.shown));
    }
}

} // namespace

void EditorTest::droppedPhysicsFileIsLoaded_data() {
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("withText");
    QTest::newRow("on the window") << "tuned.qvp"
                                   << "window" << false;
    // An edit normally takes dropped text. When a file comes along with its path as text, as file
    // managers may send it, the file must be loaded and the path not be put into the edit.
    QTest::newRow("on an edit, with the path as text too") << "tuned.qvp"
                                                           << "edit" << true;
    QTest::newRow("suffix in capitals") << "TUNED.QVP"
                                        << "window" << false;
    QTest::newRow("while an entry is refused") << "tuned.qvp"
                                               << "refused" << false;
}

void EditorTest::droppedPhysicsFileIsLoaded() {
    QFETCH(QString, fileName);
    QFETCH(QString, target);
    QFETCH(bool, withText);
    Game game;
    game.dir.writeExe(factorySet().records());
    const QString path = game.dir.path(fileName);
    QVERIFY(writeAll(path, droppedFileBytes()));
    auto editor = startEditor();
    QLineEdit* mass = editOf(*editor, FieldId::mass);
    QWidget* on = editor.get();
    if (target == QLatin1String("edit")) {
        on = mass;
    } else if (target == QLatin1String("refused")) {
        // As after a Load: no page is read first, the file replaces the entry.
        editor->sheet().SetActivePage(int(Page::Tires));
        // Outside the range of -99999 to 0, so a command that read the pages first would be
        // stopped by it. The drop must go through without a message.
        typeInto(editOf(*editor, FieldId::frontLongGrip), QStringLiteral("5"));
    }
    std::unique_ptr<QMimeData> data(filesData({path}));
    if (withText) {
        data->setText(path);
    }
    QVERIFY(dropOn(on, *data));
    QVERIFY(game.platform.messages.isEmpty());
    QVERIFY(game.platform.fileRequests.isEmpty());
    verifyShowsDroppedFile(*editor);
    // The slider has to follow the loaded rear weight of 55, which shows that the load refreshed
    // more than the texts.
    QCOMPARE(weightSlider(*editor)->value(), 55);
    // A drop is a copy, so the file dragged in has to be there unchanged afterwards.
    QVERIFY(readAll(path) == droppedFileBytes());
}

void EditorTest::dropThatIsNoPhysicsFileIsRefused_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("two physics files") << "two";
    QTest::newRow("a folder named like one") << "folder";
    QTest::newRow("another kind of file") << "text";
    QTest::newRow("a remote address") << "remote";
    QTest::newRow("text only") << "no urls";
    QTest::newRow("a physics file that may only be moved") << "move only";
}

// Nothing is loaded, nothing is said, and the drag is told no; an edit
// still takes plain text.
void EditorTest::dropThatIsNoPhysicsFileIsRefused() {
    QFETCH(QString, kind);
    Game game;
    game.dir.writeExe(factorySet().records());
    const QString first = game.dir.path(QStringLiteral("first.qvp"));
    const QString second = game.dir.path(QStringLiteral("second.qvp"));
    for (const QString& path : {first, second}) {
        // Both files are good, so a refusal rests on the way they are offered and not on what they
        // hold.
        QVERIFY(writeAll(path, droppedFileBytes()));
    }
    auto editor = startEditor();
    std::unique_ptr<QMimeData> data;
    Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction;
    if (kind == QLatin1String("two")) {
        data.reset(filesData({first, second}));
    } else if (kind == QLatin1String("folder")) {
        const QString folder = game.dir.path(QStringLiteral("pack.qvp"));
        QVERIFY(QDir().mkdir(folder));
        data.reset(filesData({folder}));
    } else if (kind == QLatin1String("text")) {
        const QString text = game.dir.path(QStringLiteral("tuned.txt"));
        // The bytes of a good physics file under another suffix: what is refused is the name,
        // before the contents come into it.
        QVERIFY(writeAll(text, droppedFileBytes()));
        data.reset(filesData({text}));
    } else if (kind == QLatin1String("remote")) {
        data.reset(new QMimeData);
        data->setUrls({QUrl(QStringLiteral("https://example.org/tuned.qvp"))});
    } else if (kind == QLatin1String("no urls")) {
        data.reset(new QMimeData);
        data->setText(first);
    } else {
        data.reset(filesData({first}));
        // With copying not on offer, the editor would have to accept a move, after which the
        // source may delete the file.
        actions = Qt::MoveAction;
    }
    QVERIFY(!dropOn(editor.get(), *data, actions));
    // The edit is tried as well, since it handles drops by itself and must not take what the
    // window refuses. Plain text is the one exception and may be accepted there.
    QVERIFY(!dropOn(editOf(*editor, FieldId::wheelbase), *data, actions) ||
            kind == QLatin1String("no urls"));
    QVERIFY(game.platform.messages.isEmpty());
    QCOMPARE(textOf(*editor, FieldId::mass), QStringLiteral("605"));
    QCOMPARE(textOf(*editor, FieldId::maxRpm), QStringLiteral("16600"));
    // Nothing may have moved or removed the files, the move-only row included.
    for (const QString& path : {first, second}) {
        QVERIFY(QFile::exists(path));
    }
}

namespace {

// Whether this folder's file system tells GP3.EXE from gp3.exe.
bool tellsCaseApart(const QString& folder) {
    // Writes a file in small letters and asks for it in capitals: if it is found, the two names
    // are one to this file system. A probe that cannot be written gives false, the careful answer,
    // as the rows that need two spellings are then skipped. The probe is removed, so the editor
    // does not meet it.
    const QString probe = folder + QStringLiteral("/case-probe");
    const bool written = writeAll(probe, "x");
    const bool apart = written && !QFile::exists(folder + QStringLiteral("/CASE-PROBE"));
    QFile::remove(probe);
    return apart;
}

} // namespace

// gp3.exe and the help page in the game directory: the exact name first,
// else the one regular file named so in another case; of several, the first
// in code-unit order, and the user is told which one is used.
void EditorTest::gameFilesAreFoundInAnyCase_data() {
    QTest::addColumn<QString>("wanted");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("folders");
    QTest::addColumn<QString>("used"); // empty: none
    QTest::addColumn<bool>("told");
    struct Spellings {
        const char* exact;
        const char* upper;
        const char* mixed;
    };
    // Eight rows for each of the two files. The exact name wins even when another spelling is
    // listed before it, and then there is nothing to tell the user.
    for (const auto& [exact, upper, mixed] :
         {Spellings{"gp3.exe", "GP3.EXE", "Gp3.Exe"},
          Spellings{"VANTRL-help.htm", "VANTRL-HELP.HTM", "Vantrl-Help.Htm"}}) {
        const QString wanted = QString::fromLatin1(exact);
        QTest::addRow("%s", exact)
            << wanted << QStringList{exact} << QStringList{} << wanted << false;
        QTest::addRow("%s", upper)
            << wanted << QStringList{upper} << QStringList{} << QString::fromLatin1(upper) << false;
        QTest::addRow("%s", mixed)
            << wanted << QStringList{mixed} << QStringList{} << QString::fromLatin1(mixed) << false;
        QTest::addRow("%s and %s", exact, upper)
            << wanted << QStringList{upper, exact} << QStringList{} << wanted << false;
        // Without the exact name, the order of the code units decides: in "GP3.EXE" and "Gp3.Exe"
        // the second letters are P (0x50) and p (0x70), so the capitals come first. This is the
        // one case with a real choice, and so the one with a note.
        QTest::addRow("%s and %s", mixed, upper)
            << wanted << QStringList{mixed, upper} << QStringList{} << QString::fromLatin1(upper)
            << true;
        QTest::addRow("%s as a folder", upper)
            << wanted << QStringList{} << QStringList{upper} << QString() << false;
        // The folder would come first by its spelling, but it is no regular file and does not
        // count. One file remains, so no note is given.
        QTest::addRow("%s as a folder beside %s", upper, mixed)
            << wanted << QStringList{mixed} << QStringList{upper} << QString::fromLatin1(mixed)
            << false;
        QTest::addRow("no %s", exact)
            << wanted << QStringList{} << QStringList{} << QString() << false;
    }
}

void EditorTest::gameFilesAreFoundInAnyCase() {
    QFETCH(QString, wanted);
    QFETCH(QStringList, files);
    QFETCH(QStringList, folders);
    QFETCH(QString, used);
    QFETCH(bool, told);
    Game game;
    const QString dir = game.dir.path({});
    const bool caseApart = tellsCaseApart(dir);
    // Where case is not told apart, there is one name, and a folder under it
    // is a folder named gp3.exe, which the import reports as such.
    if (!caseApart && (files.size() > 1 || !folders.isEmpty())) {
        QSKIP("this file system takes names that differ in case for one name");
    }
    const bool wantsExe = wanted == QLatin1String("gp3.exe");
    if (!wantsExe) {
        // The rows about the help page get a normal gp3.exe, so that start-up has no reason to
        // complain and any message left over is about the help page.
        game.dir.writeExe(factorySet().records());
    }
    for (const QString& file : files) {
        // The exe gets the tuned values, which differ from the zeros shown without an import, so
        // the pages tell below whether this file was really read.
        const bool written = wantsExe ? SyntheticExe()
                                            .putStoredValues(refreshedTunedSet().records())
                                            .writeTo(game.dir.path(file))
                                      : writeAll(game.dir.path(file), "<html></html>");
        QVERIFY(written);
    }
    for (const QString& folder : folders) {
        QVERIFY(QDir(dir).mkdir(folder));
    }
    auto editor = startEditor();
    QStringList notes;
    QStringList others;
    // Sorts what start-up said by its icon: notes about the spelling in use are informational,
    // anything else is a complaint. Both have to come before the window is visible.
    for (const auto& [request, parentVisible] : game.platform.messages) {
        (request.icon == QMessageBox::Information ? notes : others).append(request.text);
        QVERIFY(!parentVisible);
    }
    const QString found = wantsExe ? editor->exePath() : editor->helpPath();
    const QString expected = used.isEmpty() ? QString() : game.dir.path(used);
    // Where the file system does not tell case apart, the editor may report either spelling of the
    // one file, so the comparison is then loosened in the same way.
    QVERIFY2(found.compare(expected, caseApart ? Qt::CaseSensitive : Qt::CaseInsensitive) == 0,
             qPrintable(found + QStringLiteral(" instead of ") + expected));
    if (wantsExe) {
        // A folder under the name counts as no file, so the editor has to give the usual message
        // for a missing gp3.exe. When a file was found, nothing but a note is allowed.
        QCOMPARE(others, used.isEmpty() ? QStringList{kNotFound} : QStringList{});
        if (!used.isEmpty()) {
            verifyShows(*editor, refreshedTunedSet().records());
        }
    } else {
        QVERIFY(others.isEmpty());
    }
    if (told) {
        QCOMPARE(notes.size(), 1);
        // The note has to list both candidates and end with the one in use, so the user can see
        // what was passed over.
        for (const QString& file : files) {
            QVERIFY2(notes[0].contains(file), qPrintable(notes[0]));
        }
        QVERIFY2(notes[0].endsWith(QStringLiteral("Vantrel uses ") + used + QLatin1Char('.')),
                 qPrintable(notes[0]));
    } else {
        QVERIFY2(notes.isEmpty(), qPrintable(notes.join(QLatin1Char('\n'))));
    }
}

// Supplies the program's main function. The include after it is needed because the class with
// Q_OBJECT is declared in a .cpp file, and the code that moc generates for it has to be compiled
// together with it.
VANTREL_QTEST_MAIN(EditorTest)
#include "editor_test.moc"
