// The editor's "Update gp3.exe" after another program changed gp3.exe
// while the editor was open: a patcher's bytes elsewhere in the file stay
// (whether it wrote in place or put a new file in its place), a value of
// the editor's that it changed is named before anything is written, and a
// change of the file's metadata alone changes nothing.
#include "support/editor_support.h"
#include "support/synthetic_exe.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTest>
#include <QtEndian>

#include <functional>

using namespace vantrel;
using namespace vantrel::test;

namespace {

using Button = ui::CEditorDlg::CommandId;

const QString kConfirm = QStringLiteral("Overwrite GP3.exe?");
const QString kDone = QStringLiteral("Done.");
const QString kKeptNote = QStringLiteral("gp3.exe had been changed since Vantrel read it: whatever "
                                         "another program wrote outside these values is kept.");

// The mass's two offsets in gp3.exe.
constexpr qint64 kMassAt = 1241720;
constexpr qint64 kMassCopyAt = 1241736;
// Bytes no value of the editor's lives in: between the header and the
// first value.
constexpr qint64 kElsewhereAt = 0x1000;
const QByteArray kOtherProgramsBytes("team names of another program");

QByteArray withDouble(QByteArray image, qint64 offset, double value) {
    qToLittleEndian(value, image.data() + offset);
    return image;
}

QByteArray withMass(const QByteArray& image, double mass) {
    return withDouble(withDouble(image, kMassAt, mass), kMassCopyAt, mass);
}

QByteArray withOtherProgramsBytes(QByteArray image) {
    image.replace(kElsewhereAt, kOtherProgramsBytes.size(), kOtherProgramsBytes);
    return image;
}

// How another program puts its new content into gp3.exe.
enum class Writing { InPlace, NewFileRenamedOver };

bool writeAs(Writing writing, const QString& path, const QByteArray& content) {
    if (writing == Writing::InPlace) {
        QFile file(path);
        return file.open(QIODevice::ReadWrite) && file.write(content) == content.size();
    }
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size() &&
           file.commit();
}

// The factory gp3.exe, and an editor started on it with Mass typed as
// 611.5, so that an update writes something of its own.
struct EditedGame {
    FakePlatform platform;
    GameDir dir;
    QByteArray original;
    std::unique_ptr<ui::CEditorDlg> editor;

    EditedGame() {
        dir.writeExe(factorySet().records());
        original = readAll(dir.exePath());
        editor = startEditor();
        typeInto(editOf(*editor, FieldId::mass), QStringLiteral("611.5"));
        platform.messages.clear();
    }
    void update() { click(*editor, Button::kUpdateId); }
    QString shownMass() const { return textOf(*editor, FieldId::mass); }
};

} // namespace

class ChangedExeTest : public QObject {
    Q_OBJECT

private slots:
    void otherBytesChangedAreKept_data();
    void otherBytesChangedAreKept();
    void changedValueIsNamedBeforeAnythingIsWritten();
    void metadataChangeIsNoChange_data();
    void metadataChangeIsNoChange();
};

void ChangedExeTest::otherBytesChangedAreKept_data() {
    QTest::addColumn<Writing>("writing");
    QTest::newRow("written in place") << Writing::InPlace;
    QTest::newRow("new file renamed over it") << Writing::NewFileRenamedOver;
}

// Before, every Update after such a change said "another program changed
// it since it was read; nothing was written".
void ChangedExeTest::otherBytesChangedAreKept() {
    QFETCH(Writing, writing);
    EditedGame game;
    const QByteArray patched = withOtherProgramsBytes(game.original);
    QVERIFY(writeAs(writing, game.dir.exePath(), patched));

    game.update();
    QCOMPARE(game.platform.messageTexts(), (QStringList{kConfirm, kDone}));
    QVERIFY2(game.platform.messages[1].request.informativeText.startsWith(kKeptNote),
             qPrintable(game.platform.messages[1].request.informativeText));
    QVERIFY(readAll(game.dir.exePath()) == withMass(patched, 611.5));
}

void ChangedExeTest::changedValueIsNamedBeforeAnythingIsWritten() {
    EditedGame game;
    const QByteArray changed = withMass(withOtherProgramsBytes(game.original), 590);
    QVERIFY(writeAs(Writing::InPlace, game.dir.exePath(), changed));

    game.platform.answers = {QMessageBox::No};
    game.update();
    QCOMPARE(game.platform.messages.size(), 1);
    const ui::MessageRequest& question = game.platform.messages[0].request;
    QVERIFY2(question.text.contains(
                 QStringLiteral("\nMass: read 605, gp3.exe now holds 590, Update writes 611.5\n")),
             qPrintable(question.text));
    QVERIFY2(question.text.contains(QStringLiteral(
                 "\nMass (second copy): read 605, gp3.exe now holds 590, Update writes 611.5\n")),
             qPrintable(question.text));
    QVERIFY2(!question.text.contains(QStringLiteral("Max RPM")), qPrintable(question.text));
    QCOMPARE(question.buttons, QMessageBox::Yes | QMessageBox::No);
    QCOMPARE(question.defaultButton, QMessageBox::No);
    QVERIFY(readAll(game.dir.exePath()) == changed);
    QVERIFY(!QFileInfo::exists(safetyCopyOf(game.dir.exePath())));
    QCOMPARE(game.shownMass(), QStringLiteral("611.5"));

    // Yes goes on to the usual confirmation and writes the pages' values
    // into the file as it is now.
    game.platform.messages.clear();
    game.platform.answers = {QMessageBox::Yes, QMessageBox::Ok};
    game.update();
    QCOMPARE(game.platform.messageTexts().mid(1), (QStringList{kConfirm, kDone}));
    QVERIFY(readAll(game.dir.exePath()) == withMass(changed, 611.5));

    // The values written are those the next update starts from.
    game.platform.messages.clear();
    game.update();
    QCOMPARE(game.platform.messageTexts(), (QStringList{kConfirm, kDone}));
}

void ChangedExeTest::metadataChangeIsNoChange_data() {
    QTest::addColumn<std::function<bool(const QString&)>>("change");
    QTest::newRow("its times") << std::function<bool(const QString&)>([](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadWrite) &&
               file.setFileTime(QDateTime::currentDateTime().addDays(-400),
                                QFileDevice::FileModificationTime);
    });
    QTest::newRow("the read-only attribute, set and cleared")
        << std::function<bool(const QString&)>([](const QString& path) {
               const QFileDevice::Permissions writable = QFile::permissions(path);
               return QFile::setPermissions(
                          path, writable & ~(QFileDevice::WriteOwner | QFileDevice::WriteUser)) &&
                      QFile::setPermissions(path, writable);
           });
    QTest::newRow("the same bytes written again") << std::function<bool(const QString&)>(
        [](const QString& path) { return writeAs(Writing::InPlace, path, readAll(path)); });
}

void ChangedExeTest::metadataChangeIsNoChange() {
    QFETCH(std::function<bool(const QString&)>, change);
    EditedGame game;
    QVERIFY(change(game.dir.exePath()));

    game.update();
    QCOMPARE(game.platform.messageTexts(), (QStringList{kConfirm, kDone}));
    QVERIFY(readAll(game.dir.exePath()) == withMass(game.original, 611.5));
}

QTEST_MAIN(ChangedExeTest)
#include "changed_exe_test.moc"
