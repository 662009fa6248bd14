// The real dialogs behind the seam: what the user sees of a message, and
// the file dialogs' filter, suffix, folder and question before a file is
// replaced.

#include "support/editor_support.h"
#include "support/own_home.h"
#include "support/synthetic_exe.h"

#include <QAbstractButton>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>

using namespace vantrel;
using namespace vantrel::test;

namespace {

// Both dialogs get this list. The save test expects the patterns in this order as the name filters
// and the first entry's suffix as the starting default, so a change here must be matched there.
const QList<ui::FileType> kTypes = {
    {QStringLiteral("Physics Files (*.qvp)"), QStringLiteral("qvp")},
    {QStringLiteral("Packs of Values (*.json)"), QStringLiteral("json")},
};

} // namespace

// A modal dialog blocks its caller, so each test first hands whenModalShows a handler, then makes
// the blocking ui::platform() call. The handler runs while the dialog is up, copies what it sees
// into the test's locals and closes the dialog, which lets the call return. The comparisons on
// those locals follow.
class PlatformTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this after every test function and data row, failed ones included, so a wait
    // whose dialog never came is not left for the next one.
    void cleanup() { cancelModalWaits(); }
    void messageShowsTextCaptionIconAndButtons();
#ifdef Q_OS_UNIX
    // Windows' native save dialog asks its own question, which a test
    // cannot answer.
    void saveDialogAsksBeforeReplacingAFile();
#endif
    void openDialogTakesExistingFilesOnly();
    void fileDialogOpensInTheFolderAsked_data();
    void fileDialogOpensInTheFolderAsked();
};

void PlatformTest::messageShowsTextCaptionIconAndButtons() {
    QMessageBox::StandardButtons buttons;
    // Starts empty, so the comparison below also proves that the handler ran.
    QString text;
    QString caption;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    whenModalShows<QMessageBox>([&](QMessageBox* box) {
        text = box->text();
        caption = box->windowTitle();
        icon = box->icon();
        buttons = box->standardButtons();
        // Cancel rather than Ok, so the answer checked below has to come from the button clicked.
        box->button(QMessageBox::Cancel)->click();
    });
    const auto answer = ui::platform().showMessage(
        nullptr, {QStringLiteral("Overwrite GP3.exe?"), QStringLiteral("Confirm Update"),
                  QMessageBox::NoIcon, QMessageBox::Ok | QMessageBox::Cancel});
    QCOMPARE(answer, QMessageBox::Cancel);
    QCOMPARE(text, QStringLiteral("Overwrite GP3.exe?"));
    QCOMPARE(caption, QStringLiteral("Confirm Update"));
    QCOMPARE(icon, QMessageBox::NoIcon);
    QCOMPARE(buttons, QMessageBox::Ok | QMessageBox::Cancel);
}

#ifdef Q_OS_UNIX
void PlatformTest::saveDialogAsksBeforeReplacingAFile() {
    QTemporaryDir dir;
    const QString existing = dir.filePath(QStringLiteral("tuned.qvp"));
    // The file has to exist before the dialog is accepted, or no question would be asked.
    QVERIFY(writeAll(existing, "old"));
    QString question;
    whenModalShows<QFileDialog>([&](QFileDialog* dialog) {
        QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptSave);
        QCOMPARE(dialog->defaultSuffix(), QStringLiteral("qvp"));
        QCOMPARE(dialog->nameFilters(), (QStringList{QStringLiteral("Physics Files (*.qvp)"),
                                                     QStringLiteral("Packs of Values (*.json)")}));
        // A name typed without an extension takes the chosen filter's.
        Q_EMIT dialog->filterSelected(QStringLiteral("Packs of Values (*.json)"));
        // Emitting the signal stands in for the user's choice of filter. The suffix must follow it
        // both ways: qvp to json, then back to qvp.
        QCOMPARE(dialog->defaultSuffix(), QStringLiteral("json"));
        Q_EMIT dialog->filterSelected(QStringLiteral("Physics Files (*.qvp)"));
        QCOMPARE(dialog->defaultSuffix(), QStringLiteral("qvp"));
        // Registered before accept is invoked, because the question opens inside that call and
        // blocks it until Yes is clicked.
        whenModalShows<QMessageBox>([&](QMessageBox* box) {
            question = box->text();
            box->button(QMessageBox::Yes)->click();
        });
        // Typed, as a user does: a file selected in the list only counts
        // once the dialog's model has read the folder, which it does on a
        // thread of its own.
        dialog->setDirectory(dir.path());
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        QVERIFY(name);
        name->setText(QStringLiteral("tuned.qvp"));
        // QFileDialog declares accept() protected, so it is invoked by name.
        QMetaObject::invokeMethod(dialog, "accept");
    });
    const QString chosen =
        ui::platform().chooseFile(nullptr, {ui::FileDialogMode::Save, kTypes, {}});
    // Only the file name is looked for, as the rest of the wording is Qt's own.
    QVERIFY2(question.contains(QStringLiteral("tuned.qvp")), qPrintable(question));
    QCOMPARE(chosen, existing);
}
#endif

void PlatformTest::openDialogTakesExistingFilesOnly() {
    // Starts at a value other than the one expected, so the check fails if the handler never reads
    // the dialog.
    QFileDialog::FileMode mode = QFileDialog::AnyFile;
    whenModalShows<QFileDialog>([&](QFileDialog* dialog) {
        mode = dialog->fileMode();
        dialog->reject();
    });
    const QString chosen =
        ui::platform().chooseFile(nullptr, {ui::FileDialogMode::Open, kTypes, {}});
    // A rejected dialog yields an empty path.
    QVERIFY(chosen.isEmpty());
    QCOMPARE(mode, QFileDialog::ExistingFile);
}

void PlatformTest::fileDialogOpensInTheFolderAsked_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("folderExists");
    // The mode travels as an int and is cast back where chooseFile is called.
    QTest::newRow("open") << int(ui::FileDialogMode::Open) << true;
    QTest::newRow("save") << int(ui::FileDialogMode::Save) << true;
    QTest::newRow("open, folder removed since") << int(ui::FileDialogMode::Open) << false;
}

// A folder that no longer exists leaves the choice to the platform.
void PlatformTest::fileDialogOpensInTheFolderAsked() {
    QFETCH(int, mode);
    QFETCH(bool, folderExists);
    QTemporaryDir dir;
    // "gone" is never created, so its path lies in a fresh folder and is sure not to exist.
    const QString asked = folderExists ? dir.path() : dir.filePath(QStringLiteral("gone"));
    QString opened;
    whenModalShows<QFileDialog>([&](QFileDialog* dialog) {
        opened = dialog->directory().absolutePath();
        dialog->reject();
    });
    const QString chosen =
        ui::platform().chooseFile(nullptr, {ui::FileDialogMode(mode), kTypes, asked});
    QVERIFY(chosen.isEmpty());
    if (folderExists) {
        QCOMPARE(opened, QDir(asked).absolutePath());
    } else {
        // Which folder comes instead depends on the platform, so the check asks only for some
        // folder other than the missing one.
        QVERIFY(!opened.isEmpty() && opened != asked);
    }
}

VANTREL_QTEST_MAIN(PlatformTest)
#include "platform_test.moc"
