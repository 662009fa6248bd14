// The editor's "Update gp3.exe" and "Save" when the write fails: under a
// real file-size limit that stops it part-way, and with each file operation
// failed in turn. The error is shown, "Done." is not, and the file is byte
// for byte what it was, unless only the last step failed, after the new
// content was in place, and the message says so. "Load" and "Import from
// gp3.exe" with each of their file operations failed change nothing on the
// pages.
#include "support/child_process.h"
#include "support/nth_fault.h"

#include "support/editor_support.h"
#include "support/own_home.h"
#include "support/synthetic_exe.h"

#include "gamefile/gameexe.h"
#include "physfile/physfile.h"

#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QTest>

#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

using namespace vantrel;
using namespace vantrel::test;

namespace {

using Button = ui::CEditorDlg::CommandId;

const QString kDone = QStringLiteral("Done.");
const QString kTooLarge = QString::fromLocal8Bit(std::strerror(EFBIG));

// The file-size limit of this process, for the life of the object.
class FileSizeLimit {
public:
    explicit FileSizeLimit(long bytes) {
        ::getrlimit(RLIMIT_FSIZE, &m_saved);
        m_set = limitFileSize(bytes);
    }
    ~FileSizeLimit() { ::setrlimit(RLIMIT_FSIZE, &m_saved); }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    bool isSet() const { return m_set; }

private:
    rlimit m_saved{};
    bool m_set = false;
};

// A game directory with gp3.exe and a saved physics file, and an editor
// started in it with one value edited, so that an update or a save would
// change both files.
struct EditedGame {
    FakePlatform platform;
    GameDir dir;
    QString physicsPath = dir.path(QStringLiteral("car.qvp"));
    QByteArray exeBefore;
    QByteArray physicsBefore = encodePhysicsFile(factorySet().records());
    std::unique_ptr<ui::CEditorDlg> editor;
    QStringList shownBefore;
    QStringList entriesBefore;

    EditedGame() {
        dir.writeExe(factorySet().records());
        exeBefore = readAll(dir.exePath());
        writeAll(physicsPath, physicsBefore);
        entriesBefore = entries();
        editor = startEditor();
        typeInto(editOf(*editor, FieldId::mass), QStringLiteral("611.5"));
        shownBefore = shown();
    }

    // The text of every field on the pages.
    QStringList shown() const {
        QStringList texts;
        for (const FieldInfo& field : kFields) {
            texts.append(textOf(*editor, field.id));
        }
        return texts;
    }

    QStringList entries() const {
        return QFileInfo(dir.exePath())
            .dir()
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }
    // The two files hold these bytes, and their folder these names.
    bool filesAre(const QByteArray& exe, const QByteArray& physics,
                  const QStringList& names) const {
        return readAll(dir.exePath()) == exe && readAll(physicsPath) == physics &&
               entries() == names;
    }
    bool filesAsBefore() const { return filesAre(exeBefore, physicsBefore, entriesBefore); }
    void update() { click(*editor, Button::kUpdateId); }
    void save() {
        platform.fileNames = {physicsPath};
        click(*editor, Button::kSaveId);
    }
    void load() {
        platform.fileNames = {physicsPath};
        click(*editor, Button::kLoadId);
    }
    void importExe() { click(*editor, Button::kImportId); }
};

} // namespace

class EditorFailureTest : public QObject {
    Q_OBJECT

private slots:
    void updatePastFileSizeLimit();
    void savePastFileSizeLimit();
    void updateWithEachOperationFailing();
    void saveWithEachOperationFailing();
    void loadWithEachOperationFailing();
    void importWithEachOperationFailing();
};

void EditorFailureTest::updatePastFileSizeLimit() {
    EditedGame game;
    {
        const FileSizeLimit limit(kSyntheticExeSize / 2);
        QVERIFY(limit.isSet());
        game.update();
    }
    const QStringList shown = game.platform.messageTexts();
    QCOMPARE(shown.size(), 2); // the confirmation, then the error
    QVERIFY2(shown[1].contains(kTooLarge) && shown[1].contains(QStringLiteral("gp3.exe")),
             qPrintable(shown[1]));
    QVERIFY(!shown.contains(kDone));
    QVERIFY(game.filesAsBefore());

    game.update(); // without the limit the same update goes through
    QCOMPARE(game.platform.messageTexts().last(), kDone);
}

void EditorFailureTest::savePastFileSizeLimit() {
    EditedGame game;
    {
        const FileSizeLimit limit(kPhysicsFileSize / 2);
        QVERIFY(limit.isSet());
        game.save();
    }
    const QStringList shown = game.platform.messageTexts();
    QCOMPARE(shown.size(), 1);
    QVERIFY2(shown[0].contains(kTooLarge) && shown[0].contains(QStringLiteral("car.qvp")),
             qPrintable(shown[0]));
    QVERIFY(game.filesAsBefore());
}

// Runs the command once for every file operation it has, failing that one:
// each time the shown messages end in one that names the file, there is no
// "Done." and the pages show what they showed. A failure before the new
// content is in place leaves the files as they were, and no safety copy
// unless it already had its name (the first of an update's two renames):
// a safety copy, once named, stays; one after it (the sync of the folder, the last step) leaves the
// new content, and the message says that it is there and may not survive a power cut, never that
// nothing was saved.
void failEachOperation(void (EditedGame::*command)(), const QString& fileName) {
    std::vector<FileOp> ops;
    QByteArray exeAfter;
    QByteArray physicsAfter;
    QStringList entriesAfter;
    {
        EditedGame game;
        const NthOperationFault none(0);
        (game.*command)();
        ops = none.ops();
        exeAfter = readAll(game.dir.exePath());
        physicsAfter = readAll(game.physicsPath);
        entriesAfter = game.entries();
    }
    QVERIFY(!ops.empty());
    const auto firstRename = std::find(ops.begin(), ops.end(), FileOp::Rename);
    const bool copyNamedFirst = std::count(ops.begin(), ops.end(), FileOp::Rename) == 2;
    const std::size_t copyNamedAt = static_cast<std::size_t>(firstRename - ops.begin()) + 1;
    for (std::size_t n = 1; n <= ops.size(); ++n) {
        EditedGame game;
        {
            const NthOperationFault fault(static_cast<int>(n));
            (game.*command)();
        }
        const QStringList shown = game.platform.messageTexts();
        const QString what = QStringLiteral("operation %1 (%2): %3")
                                 .arg(n)
                                 .arg(QLatin1String(opName(ops[n - 1])))
                                 .arg(shown.join(QStringLiteral(" | ")));
        QVERIFY2(!shown.isEmpty() && shown.last().contains(fileName) && !shown.contains(kDone),
                 qPrintable(what));
        if (ops[n - 1] == FileOp::SyncFolder && n == ops.size()) {
            QVERIFY2(game.filesAre(exeAfter, physicsAfter, entriesAfter), qPrintable(what));
            QVERIFY2(shown.last().contains(QStringLiteral("may not survive a power cut")) &&
                         !shown.last().contains(QStringLiteral("not saved")),
                     qPrintable(what));
        } else if (copyNamedFirst && n > copyNamedAt) {
            QVERIFY2(game.filesAre(game.exeBefore, game.physicsBefore, entriesAfter),
                     qPrintable(what));
            QVERIFY2(readAll(safetyCopyOf(game.dir.exePath())) == game.exeBefore, qPrintable(what));
        } else {
            QVERIFY2(game.filesAsBefore(), qPrintable(what));
        }
        QVERIFY2(game.shown() == game.shownBefore, qPrintable(what));
    }
}

void EditorFailureTest::updateWithEachOperationFailing() {
    failEachOperation(&EditedGame::update, QStringLiteral("gp3.exe"));
}

void EditorFailureTest::saveWithEachOperationFailing() {
    failEachOperation(&EditedGame::save, QStringLiteral("car.qvp"));
}

void EditorFailureTest::loadWithEachOperationFailing() {
    failEachOperation(&EditedGame::load, QStringLiteral("car.qvp"));
}

void EditorFailureTest::importWithEachOperationFailing() {
    failEachOperation(&EditedGame::importExe, QStringLiteral("gp3.exe"));
}

VANTREL_QTEST_MAIN(EditorFailureTest)
#include "editor_failure_test.moc"
