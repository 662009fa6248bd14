// The editor and vantrel-cli on the same files: what the page writes for a
// typed weight, set writes; a pack loaded in the editor and written by
// Update gives the bytes apply gives; a pack saved by the editor is the
// one export --json writes; a pack the command line refuses, Load refuses.

#include "support/editor_support.h"
#include "support/own_home.h"
#include "support/synthetic_exe.h"

#include "cli/commandline.h"
#include "cli/output.h"
#include "model/derived.h"

#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>

using namespace vantrel;
using namespace vantrel::test;

namespace {

using Button = ui::CEditorDlg::CommandId;

// The offsets of the two weights in gp3.exe, on its scale of 25.
constexpr qint64 kRearWeightOffset = 1241584;
constexpr qint64 kFrontWeightOffset = 1241592;

// The command line's streams, kept in memory.
class MemoryConsole final : public cli::Console {
public:
    QString lostOutputReason() override { return {}; }
    QByteArray out;
    QByteArray err;

protected:
    void writeOutput(const QString& text) override { out += text.toLocal8Bit(); }
    void flushOutput() override {}
    void writeError(const QString& text) override { err += text.toLocal8Bit(); }
};

// Runs vantrel-cli's command line in this process, its streams in memory;
// its exit status.
int runCliInMemory(const QStringList& arguments, QByteArray* err = nullptr) {
    MemoryConsole console;
    const int status = cli::finishOutput(console, cli::runCommandLine(console, arguments));
    if (err) {
        *err = console.err;
    }
    return status;
}

std::uint64_t bitsAt(const QByteArray& image, qint64 offset) {
    return std::bit_cast<std::uint64_t>(doubleAt(image, offset));
}

// "35.4" for 354: the weight text of a tenth, written without the
// formatting under test.
QString tenthsText(int tenths) {
    return QStringLiteral("%1.%2").arg(tenths / 10).arg(tenths % 10);
}

// A set away from the factory one, with weights that do not add up. No
// weight typed below shows its text: typing the text an edit shows changes
// nothing, the value keeps every bit.
ParameterSet tunedValues() {
    ParameterSet set = factorySet();
    set.chassis.m_mass = 0.1 + 600.2;
    set.chassis.m_frontWeight = 44.4;
    set.chassis.m_rearWeight = 60;
    set.drivetrain.m_maxRpm = 15000;
    set.drivetrain.m_humanRacePower = 820;
    set.tires.m_frontLatGrip = 1990.0000000000002;
    return set;
}

// A game directory with the editor started in it, and a folder of the
// command line's own holding a copy of the same gp3.exe.
struct BothTools {
    explicit BothTools(const ParameterSet& values) {
        game.writeExe(values.records());
        QFile::copy(game.exePath(), cliExe());
        editor = startEditor();
    }

    QString cliExe() const { return cliDir.filePath(QStringLiteral("gp3.exe")); }
    QString file(const QString& name) const { return cliDir.filePath(name); }

    // Update gp3.exe, confirmed; true when it said "Done.".
    bool update() {
        click(*editor, Button::kUpdateId);
        return !platform.messages.isEmpty() &&
               platform.messages.constLast().request.text == QStringLiteral("Done.");
    }

    FakePlatform platform;
    GameDir game;
    QTemporaryDir cliDir;
    std::unique_ptr<ui::CEditorDlg> editor;
};

QLineEdit* weightEdit(ui::CEditorDlg& editor, bool front) {
    return editOf(editor, front ? FieldId::frontWeight : FieldId::rearWeight);
}

} // namespace

class CliParityTest : public QObject {
    Q_OBJECT

private slots:
    void typedWeightWritesTheseBits_data();
    void typedWeightWritesTheseBits();
    void everyTenthOfAWeightWritesWhatThePageWrites_data();
    void everyTenthOfAWeightWritesWhatThePageWrites();
    void loadedPackUpdatesAsApplyWrites_data();
    void loadedPackUpdatesAsApplyWrites();
    void savedPackIsWhatExportWrites_data();
    void savedPackIsWhatExportWrites();
    void refusedPackChangesNothing_data();
    void refusedPackChangesNothing();
};

// The bits computed apart from the program: percent / 100 * 25 in IEEE
// double of the typed weight and of 100 minus it.
void CliParityTest::typedWeightWritesTheseBits_data() {
    QTest::addColumn<bool>("front");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<quint64>("frontBits");
    QTest::addColumn<quint64>("rearBits");
    // 100 - (100 - 35.4) is 35.400000000000006, which would write 8.850000000000001.
    QTest::newRow("front 35.4") << true << "35.4" << quint64(0x4021B33333333333)
                                << quint64(0x4030266666666666);
    QTest::newRow("front 99.9") << true << "99.9" << quint64(0x4038F9999999999A)
                                << quint64(0x3F99999999999800);
    QTest::newRow("rear 0.1") << false << "0.1" << quint64(0x4038F9999999999A)
                              << quint64(0x3F9999999999999A);
    QTest::newRow("front 46.5") << true << "46.5" << quint64(0x4027400000000000)
                                << quint64(0x402AC00000000000);
}

void CliParityTest::typedWeightWritesTheseBits() {
    QFETCH(bool, front);
    QFETCH(QString, typed);
    QFETCH(quint64, frontBits);
    QFETCH(quint64, rearBits);
    BothTools tools(tunedValues());
    QLineEdit* edit = weightEdit(*tools.editor, front);
    typeInto(edit, typed);
    leave(edit);
    QVERIFY(tools.update());
    const QString key = front ? QStringLiteral("frontWeight=") : QStringLiteral("rearWeight=");
    QCOMPARE(runCliInMemory({QStringLiteral("set"), tools.cliExe(), key + typed}), cli::kExitOk);
    for (const QString& exe : {tools.game.exePath(), tools.cliExe()}) {
        const QByteArray written = readAll(exe);
        QCOMPARE(bitsAt(written, kFrontWeightOffset), frontBits);
        QCOMPARE(bitsAt(written, kRearWeightOffset), rearBits);
    }
}

void CliParityTest::everyTenthOfAWeightWritesWhatThePageWrites_data() {
    QTest::addColumn<bool>("front");
    QTest::newRow("frontWeight") << true;
    QTest::newRow("rearWeight") << false;
}

// One editor and one executable for each tool, every weight typed in turn:
// a typed weight sets both, so what came before it leaves no trace.
void CliParityTest::everyTenthOfAWeightWritesWhatThePageWrites() {
    QFETCH(bool, front);
    BothTools tools(tunedValues());
    QLineEdit* edit = weightEdit(*tools.editor, front);
    const QString key = QString::fromLatin1(QTest::currentDataTag()) + QLatin1Char('=');
    for (int tenths = 0; tenths <= 1000; ++tenths) {
        const QString typed = tenthsText(tenths);
        typeInto(edit, typed);
        leave(edit);
        QVERIFY2(tools.update(), qPrintable(typed));
        QCOMPARE(runCliInMemory({QStringLiteral("set"), tools.cliExe(), key + typed}),
                 cli::kExitOk);
        QVERIFY2(readAll(tools.game.exePath()) == readAll(tools.cliExe()), qPrintable(typed));
    }
}

void CliParityTest::loadedPackUpdatesAsApplyWrites_data() {
    QTest::addColumn<QByteArray>("pack");
    QTest::newRow("front weight alone") << QByteArray(R"({"frontWeight": 35.4})");
    QTest::newRow("rear weight alone") << QByteArray(R"({"rearWeight": 0.1})");
    QTest::newRow("weights that do not add up")
        << QByteArray(R"({"frontWeight": 35.4, "rearWeight": 60.0})");
    QTest::newRow("engine, tires and a null")
        << QByteArray(R"({"maxRpm": 18000.5, "humanRacePower": 900, "frontLatGrip": 2100.25,)"
                      R"( "rearSlipAngle": -5.5, "mass": null})");
    QTest::newRow("no weight") << QByteArray(R"({"mass": 590.125})");
}

void CliParityTest::loadedPackUpdatesAsApplyWrites() {
    QFETCH(QByteArray, pack);
    BothTools tools(tunedValues());
    const QString packPath = tools.file(QStringLiteral("tuned.JSON"));
    QVERIFY(writeAll(packPath, pack));
    tools.platform.fileNames = {packPath};
    click(*tools.editor, Button::kLoadId);
    QVERIFY2(tools.platform.messages.isEmpty(),
             qPrintable(tools.platform.messageTexts().join(';')));
    QVERIFY(tools.update());
    QCOMPARE(runCliInMemory({QStringLiteral("apply"), packPath, tools.cliExe()}), cli::kExitOk);
    QVERIFY(readAll(tools.game.exePath()) == readAll(tools.cliExe()));
}

void CliParityTest::savedPackIsWhatExportWrites_data() {
    QTest::addColumn<bool>("factory");
    QTest::newRow("factory values") << true;
    QTest::newRow("tuned values whose weights add up") << false;
}

// Right after the import: the weights are ones the import's rebuild keeps.
void CliParityTest::savedPackIsWhatExportWrites() {
    QFETCH(bool, factory);
    ParameterSet values = factory ? factorySet() : tunedValues();
    values.chassis.m_frontWeight = factory ? values.chassis.m_frontWeight : 46.5;
    values.chassis.m_rearWeight = factory ? values.chassis.m_rearWeight : 53.5;
    BothTools tools(values);
    const QString saved = tools.file(QStringLiteral("saved.json"));
    tools.platform.fileNames = {saved};
    click(*tools.editor, Button::kSaveId);
    QVERIFY2(tools.platform.messages.isEmpty(),
             qPrintable(tools.platform.messageTexts().join(';')));
    const QString exported = tools.file(QStringLiteral("exported.json"));
    QCOMPARE(runCliInMemory(
                 {QStringLiteral("export"), tools.cliExe(), exported, QStringLiteral("--json")}),
             cli::kExitOk);
    QVERIFY(QFile::exists(saved));
    QCOMPARE(readAll(saved), readAll(exported));
}

void CliParityTest::refusedPackChangesNothing_data() {
    QTest::addColumn<QByteArray>("pack");
    QTest::addColumn<QString>("named");
    QTest::newRow("unknown key") << QByteArray(R"({"mass": 500.0, "maxRpmm": 1})")
                                 << QStringLiteral("\"maxRpmm\"");
    QTest::newRow("derived key") << QByteArray(R"({"mass": 500.0, "easyGrip": 1.0})")
                                 << QStringLiteral("\"easyGrip\"");
    QTest::newRow("fraction in an integer")
        << QByteArray(R"({"mass": 500.0, "humanRacePower": 800.5})")
        << QStringLiteral("\"humanRacePower\"");
    QTest::newRow("not JSON") << QByteArray(R"({"mass": 500.0,)") << QStringLiteral("line 1");
}

// The values before the refused key are not taken either.
void CliParityTest::refusedPackChangesNothing() {
    QFETCH(QByteArray, pack);
    QFETCH(QString, named);
    BothTools tools(tunedValues());
    const QString packPath = tools.file(QStringLiteral("bad.json"));
    QVERIFY(writeAll(packPath, pack));
    QStringList before;
    for (const FieldInfo& field : kFields) {
        before.append(textOf(*tools.editor, field.id));
    }
    tools.platform.fileNames = {packPath};
    click(*tools.editor, Button::kLoadId);
    QCOMPARE(tools.platform.messages.size(), 1);
    const QString text = tools.platform.messages[0].request.text;
    QVERIFY2(text.startsWith(QStringLiteral("The pack was not loaded; nothing has changed.")) &&
                 text.contains(named),
             qPrintable(text));
    QStringList after;
    for (const FieldInfo& field : kFields) {
        after.append(textOf(*tools.editor, field.id));
    }
    QCOMPARE(after, before);
    QByteArray err;
    QCOMPARE(runCliInMemory({QStringLiteral("apply"), packPath, tools.cliExe()}, &err),
             cli::kExitRefused);
    QVERIFY2(err.contains(named.toUtf8()), err.constData());
}

VANTREL_QTEST_MAIN(CliParityTest)
#include "cli_parity_test.moc"
