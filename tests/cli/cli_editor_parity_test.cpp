// The command line writes what the editor writes: export what Save writes
// right after the start-up import (a physics file or a pack), defaults what
// Save writes after Defaults, apply what Load (of a physics file or a pack)
// and then Update write, set what the page writes for a typed weight; a
// pack the command line refuses, Load refuses.
// The editor runs here as a user drives it, through the fake platform, on
// a game directory of its own; vantrel-cli on a copy of the same files.
#include "cli_support.h"
#include "support/case_name.h"
#include "support/editor_support.h"
#include "support/own_home.h"

#include "model/fields.h"
#include "physfile/physfile.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>

namespace vantrel::test {
namespace {

using test::PrintTo;

// A table of cases, each run by the editor and by the command line.
template <class Case>
class EditorAndCliTest : public CliTest, public ::testing::WithParamInterface<Case> {};

enum class Command { Export, Defaults, Apply };

// One comparison of editor and command line. The executable is a function because each side builds
// its own copy, so neither sees what the other wrote. Export and Defaults cases must set check, as
// calling an empty std::function throws; Apply cases leave it empty and list the printed changes
// instead.
struct ParityCase {
    const char* name;
    Command command;
    std::function<SyntheticExe()> exe;
    ParameterSet in; // Apply: the physics file loaded and applied
    qint64 inBytes;
    QStringList changes;                                 // Apply: the lines it prints
    std::function<void(const ParameterSet&)> check = {}; // Export, Defaults: the file written
};

using ParityTest = EditorAndCliTest<ParityCase>;

// The file the editor writes: the physics file Save writes, or gp3.exe
// after Load and Update.
QByteArray editorWrites(const ParityCase& c, const QByteArray& inFile) {
    FakePlatform platform;
    GameDir game;
    // EXPECT rather than ASSERT throughout, because ASSERT returns from the function without a
    // value and this one returns bytes.
    EXPECT_TRUE(c.exe().writeTo(game.exePath()));
    const QString saved = game.path(QStringLiteral("saved.qvp"));
    const QString in = game.path(QStringLiteral("in.qvp"));
    EXPECT_TRUE(writeAll(in, inFile));
    // The editor imports at start-up, so the executable has to be in place before this.
    auto editor = startEditor();
    if (c.command != Command::Apply) {
        // Defaults must come between the import and Save, as it replaces the values just imported.
        if (c.command == Command::Defaults) {
            click(*editor, ui::CEditorDlg::kDefaultsId);
        }
        // The answer to the file chooser is set before the click that asks for it.
        platform.fileNames = {saved};
        click(*editor, ui::CEditorDlg::kSaveId);
    } else {
        platform.fileNames = {in};
        click(*editor, ui::CEditorDlg::kLoadId);
        click(*editor, ui::CEditorDlg::kUpdateId); // confirmed
    }
    const QStringList said = platform.messageTexts();
    // The whole list of messages is compared, so an unexpected error box fails the case too, and
    // its text is printed. Only Update talks to the user: a question, then the confirmation.
    EXPECT_EQ(said, c.command == Command::Apply ? QStringList({QStringLiteral("Overwrite GP3.exe?"),
                                                               QStringLiteral("Done.")})
                                                : QStringList())
        << said.join(QLatin1Char('|')).toStdString();
    return readAll(c.command == Command::Apply ? game.exePath() : saved);
}

TEST_P(ParityTest, CommandLineWritesWhatTheEditorWrites) {
    const ParityCase& c = GetParam();
    const QString in = writePhysics(QStringLiteral("in.qvp"), c.in, c.inBytes);
    const QString exe = writeExe(QStringLiteral("gp3.exe"), c.exe());
    const QByteArray byEditor = editorWrites(c, readAll(in));

    if (c.command != Command::Apply) {
        const QString out = path(QStringLiteral("out.qvp"));
        const CliRun run =
            runCli(c.command == Command::Export ? QStringList{QStringLiteral("export"), exe, out}
                                                : QStringList{QStringLiteral("defaults"), out});
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_TRUE(run.out.isEmpty());
        const QByteArray written = readAll(out);
        EXPECT_EQ(written, byEditor);
        c.check(decoded(written));
    } else {
        const CliRun run = runCli({QStringLiteral("apply"), in, exe});
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_TRUE(run.err.isEmpty());
        EXPECT_EQ(readAll(exe), byEditor);
        // The editor writes the same bytes again; the command line leaves
        // a file it would not change as it is.
        EXPECT_EQ(run.outLines(), c.changes.isEmpty()
                                      ? QStringList{nothingChangedLine(exe)}
                                      : QStringList{safetyCopyMadeLine(exe)} + c.changes);
    }
}

// A front weight that gp3.exe cannot hold bit for bit, already there: the
// lines compare with what the written file gives back, not with the value
// scaled into it, so only the mass has one. Weights that do not add up are rebuilt
// as Load rebuilds them (rear := 100 - front, then front := 100 - rear,
// which is not 30.1 again), not taken as typed.
INSTANTIATE_TEST_SUITE_P(
    Cli, ParityTest,
    ::testing::Values(ParityCase{"ExportFactory",
                                 Command::Export,
                                 [] { return exeHolding(factorySet()); },
                                 {},
                                 0,
                                 {},
                                 [](const ParameterSet& s) {
                                     EXPECT_EQ(s.chassis.m_frontWeight, 46);
                                     EXPECT_EQ(s.chassis.m_rearWeight, 54);
                                 }},
                      ParityCase{"ExportEveryBitOfTunedValues",
                                 Command::Export,
                                 [] { return exeHolding(tunedSet()); },
                                 {},
                                 0,
                                 {},
                                 [](const ParameterSet& s) {
                                     EXPECT_EQ(bitsOf(s.chassis.m_mass),
                                               bitsOf(std::nextafter(605.0, 1000.0)));
                                     EXPECT_EQ(bitsOf(s.drivetrain.m_finalDrive),
                                               bitsOf(std::nextafter(5.848739496, 10.0)));
                                 }},
                      ParityCase{"ExportRearWeightRebuiltFromFront",
                                 Command::Export,
                                 exeWithInconsistentWeights,
                                 {},
                                 0,
                                 {},
                                 [](const ParameterSet& s) {
                                     EXPECT_EQ(s.chassis.m_frontWeight, 46);
                                     EXPECT_EQ(s.chassis.m_rearWeight, 54);
                                 }},
                      ParityCase{"DefaultsOverTunedValues",
                                 Command::Defaults,
                                 [] { return exeHolding(tunedSet()); },
                                 {},
                                 0,
                                 {},
                                 [](const ParameterSet& s) {
                                     EXPECT_EQ(s.chassis.m_mass, 605);
                                     EXPECT_EQ(bitsOf(s.drivetrain.m_finalDrive),
                                               0x4017651BF76892F8u);
                                     EXPECT_EQ(bitsOf(s.tires.m_rearLongGrip), 0xC09C82BD566CF41Fu);
                                     EXPECT_EQ(s.chassis.m_rearWeight, 54);
                                 }},
                      ParityCase{"ApplyFullFile",
                                 Command::Apply,
                                 [] { return factoryExeWith(610, 17000); },
                                 factorySet(),
                                 188,
                                 {"mass: 610 -> 605", "maxRpm: 17000 -> 16600"}},
                      ParityCase{"ApplyBaseBlockOnlyKeepsTheExesLaterValues",
                                 Command::Apply,
                                 [] { return factoryExeWith(610, 17000); },
                                 factorySet(),
                                 92,
                                 {"mass: 610 -> 605"}},
                      ParityCase{"ApplyEmptyFileChangesNoStoredValue",
                                 Command::Apply,
                                 [] { return factoryExeWith(610, 17000); },
                                 factorySet(),
                                 0,
                                 {}},
                      ParityCase{"ApplyShorterFileKeepsTheExesWeightsWithTheWeightRule",
                                 Command::Apply,
                                 exeWithInconsistentWeights,
                                 tunedSet(),
                                 156,
                                 {"downforceDragRatio: 2.155 -> 0.3",
                                  "mass: 605 -> 605 (exactly 605 -> 605.0000000000001)",
                                  "rearWeight: 52 -> 54", "humanRacePower: 800 -> 812",
                                  "finalDrive: 5.848739496 -> 5.848739496 "
                                  "(exactly 5.848739496 -> 5.848739496000001)",
                                  "maxRpm: 16600 -> 17250.5", "frontLatGrip: 1990 -> 2001.25",
                                  "rearSlipAngle: -4 -> -4.125"}},
                      ParityCase{"ApplyWeightsAsTheUpdateScalesThem",
                                 Command::Apply,
                                 [] { return factoryExeWith(605, 16600); },
                                 factoryWithWeights(33.3, 100 - 33.3),
                                 188,
                                 {"frontWeight: 46 -> 33.3", "rearWeight: 54 -> 66.7"}},
                      ParityCase{"ApplyAFrontWeightTheExeCannotHoldBitForBit",
                                 Command::Apply,
                                 [] { return exeHolding(offTheExesScale(605)); },
                                 offTheExesScale(610),
                                 188,
                                 {"mass: 605 -> 610"}},
                      ParityCase{"ApplyWeightsThatDoNotAddUpAsLoadRebuildsThem",
                                 Command::Apply,
                                 [] { return factoryExeWith(605, 16600); },
                                 factoryWithWeights(30.1, 50),
                                 188,
                                 {"frontWeight: 46 -> 30.1", "rearWeight: 54 -> 69.9"}},
                      ParityCase{"ApplyTunedOverTuned",
                                 Command::Apply,
                                 [] { return exeHolding(tunedSet()); },
                                 tunedSet(),
                                 188,
                                 {}}),
    CaseName());

// The offsets of the two weights in gp3.exe, on its scale of 25.
constexpr qint64 kRearWeightOffset = 1241584;
constexpr qint64 kFrontWeightOffset = 1241592;

// "35.4" for 354: the weight text of a tenth, written without the
// formatting under test.
QString tenthsText(int tenths) {
    return QStringLiteral("%1.%2").arg(tenths / 10).arg(tenths % 10);
}

// A set away from the factory one, with weights that do not add up. No
// weight typed below shows its text: typing the text an edit shows changes
// nothing, the value keeps every bit.
ParameterSet tunedWithUnevenWeights() {
    ParameterSet set = factorySet();
    set.chassis.m_mass = 0.1 + 600.2;
    set.chassis.m_frontWeight = 44.4;
    set.chassis.m_rearWeight = 60;
    set.drivetrain.m_maxRpm = 15000;
    set.drivetrain.m_humanRacePower = 820;
    set.tires.m_frontLatGrip = 1990.0000000000002;
    return set;
}

// A game directory with the editor started in it, and the test's own
// folder holding a copy of the same gp3.exe for the command line.
struct BothTools {
    BothTools(const CliTest& test, const ParameterSet& values)
        : cliExe(test.path(QStringLiteral("gp3.exe"))) {
        game.writeExe(values.records());
        QFile::copy(game.exePath(), cliExe);
        editor = startEditor();
    }

    // Update gp3.exe, confirmed; true when it said "Done.".
    bool update() {
        click(*editor, ui::CEditorDlg::kUpdateId);
        return !platform.messages.isEmpty() &&
               platform.messages.constLast().request.text == QStringLiteral("Done.");
    }

    std::string said() const {
        return platform.messageTexts().join(QLatin1Char('|')).toStdString();
    }

    FakePlatform platform;
    GameDir game;
    QString cliExe;
    std::unique_ptr<ui::CEditorDlg> editor;
};

QLineEdit* weightEdit(ui::CEditorDlg& editor, bool front) {
    return editOf(editor, front ? FieldId::frontWeight : FieldId::rearWeight);
}

QString weightKey(bool front) {
    return front ? QStringLiteral("frontWeight") : QStringLiteral("rearWeight");
}

// vantrel-cli's command line, run in this process, exits with kExitOk;
// otherwise what it printed on standard error tells why not.
::testing::AssertionResult cliSucceeds(const QStringList& arguments) {
    const CliRun run = runInProcess(arguments);
    if (run.exitCode == cli::kExitOk) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << "exit status " << run.exitCode << ": " << run.err.toStdString();
}

struct TypedWeightCase {
    const char* name;
    bool front;
    const char* typed;
    std::uint64_t frontBits;
    std::uint64_t rearBits;
};

using TypedWeightTest = EditorAndCliTest<TypedWeightCase>;

TEST_P(TypedWeightTest, WritesTheseBitsAsSetDoes) {
    const TypedWeightCase& c = GetParam();
    const QString typed = QString::fromLatin1(c.typed);
    BothTools tools(*this, tunedWithUnevenWeights());
    QLineEdit* edit = weightEdit(*tools.editor, c.front);
    typeInto(edit, typed);
    leave(edit);
    ASSERT_TRUE(tools.update()) << tools.said();
    ASSERT_TRUE(cliSucceeds(
        {QStringLiteral("set"), tools.cliExe, weightKey(c.front) + QLatin1Char('=') + typed}));
    for (const QString& exe : {tools.game.exePath(), tools.cliExe}) {
        const QByteArray written = readAll(exe);
        EXPECT_EQ(doubleBitsAt(written, kFrontWeightOffset), c.frontBits) << exe.toStdString();
        EXPECT_EQ(doubleBitsAt(written, kRearWeightOffset), c.rearBits) << exe.toStdString();
    }
}

// The bits computed apart from the program: percent / 100 * 25 in IEEE
// double of the typed weight and of 100 minus it. 100 - (100 - 35.4) is
// 35.400000000000006, which would write 8.850000000000001.
INSTANTIATE_TEST_SUITE_P(
    Weights, TypedWeightTest,
    ::testing::Values(
        TypedWeightCase{"Front35point4", true, "35.4", 0x4021B33333333333u, 0x4030266666666666u},
        TypedWeightCase{"Front99point9", true, "99.9", 0x4038F9999999999Au, 0x3F99999999999800u},
        TypedWeightCase{"Rear0point1", false, "0.1", 0x4038F9999999999Au, 0x3F9999999999999Au},
        TypedWeightCase{"Front46point5", true, "46.5", 0x4027400000000000u, 0x402AC00000000000u}),
    CaseName());

struct WeightCase {
    const char* name;
    bool front;
};

using EveryTenthTest = EditorAndCliTest<WeightCase>;

// One editor and one executable for each tool, every weight typed in turn:
// a typed weight sets both, so what came before it leaves no trace.
TEST_P(EveryTenthTest, WritesWhatThePageWrites) {
    const WeightCase& c = GetParam();
    BothTools tools(*this, tunedWithUnevenWeights());
    QLineEdit* edit = weightEdit(*tools.editor, c.front);
    const QString key = weightKey(c.front) + QLatin1Char('=');
    for (int tenths = 0; tenths <= 1000; ++tenths) {
        const QString typed = tenthsText(tenths);
        typeInto(edit, typed);
        leave(edit);
        ASSERT_TRUE(tools.update()) << typed.toStdString() << ": " << tools.said();
        ASSERT_TRUE(cliSucceeds({QStringLiteral("set"), tools.cliExe, key + typed}))
            << typed.toStdString();
        ASSERT_TRUE(readAll(tools.game.exePath()) == readAll(tools.cliExe)) << typed.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Weights, EveryTenthTest,
                         ::testing::Values(WeightCase{"FrontWeight", true},
                                           WeightCase{"RearWeight", false}),
                         CaseName());

struct PackCase {
    const char* name;
    const char* pack;
};

using LoadedPackTest = EditorAndCliTest<PackCase>;

TEST_P(LoadedPackTest, UpdatesAsApplyWrites) {
    const PackCase& c = GetParam();
    BothTools tools(*this, tunedWithUnevenWeights());
    const QString pack = path(QStringLiteral("tuned.JSON"));
    ASSERT_TRUE(writeAll(pack, QByteArray(c.pack)));
    tools.platform.fileNames = {pack};
    click(*tools.editor, ui::CEditorDlg::kLoadId);
    ASSERT_TRUE(tools.platform.messages.isEmpty()) << tools.said();
    ASSERT_TRUE(tools.update()) << tools.said();
    ASSERT_TRUE(cliSucceeds({QStringLiteral("apply"), pack, tools.cliExe}));
    EXPECT_TRUE(readAll(tools.game.exePath()) == readAll(tools.cliExe));
}

INSTANTIATE_TEST_SUITE_P(
    Packs, LoadedPackTest,
    ::testing::Values(PackCase{"FrontWeightAlone", R"({"frontWeight": 35.4})"},
                      PackCase{"RearWeightAlone", R"({"rearWeight": 0.1})"},
                      PackCase{"WeightsThatDoNotAddUp",
                               R"({"frontWeight": 35.4, "rearWeight": 60.0})"},
                      PackCase{"EngineTiresAndANull",
                               R"({"maxRpm": 18000.5, "humanRacePower": 900, )"
                               R"("frontLatGrip": 2100.25, "rearSlipAngle": -5.5, "mass": null})"},
                      PackCase{"NoWeight", R"({"mass": 590.125})"}),
    CaseName());

// Tuned values whose weights add up.
ParameterSet tunedWithEvenWeights() {
    ParameterSet set = tunedWithUnevenWeights();
    set.chassis.m_frontWeight = 46.5;
    set.chassis.m_rearWeight = 53.5;
    return set;
}

struct SavedPackCase {
    const char* name;
    ParameterSet (*values)(); // in gp3.exe
};

using SavedPackTest = EditorAndCliTest<SavedPackCase>;

// Right after the import: the weights are ones the import's rebuild keeps.
TEST_P(SavedPackTest, IsWhatExportWrites) {
    BothTools tools(*this, GetParam().values());
    const QString saved = path(QStringLiteral("saved.json"));
    tools.platform.fileNames = {saved};
    click(*tools.editor, ui::CEditorDlg::kSaveId);
    ASSERT_TRUE(tools.platform.messages.isEmpty()) << tools.said();
    const QString exported = path(QStringLiteral("exported.json"));
    ASSERT_TRUE(
        cliSucceeds({QStringLiteral("export"), tools.cliExe, exported, QStringLiteral("--json")}));
    ASSERT_TRUE(QFile::exists(saved));
    EXPECT_TRUE(readAll(saved) == readAll(exported));
}

INSTANTIATE_TEST_SUITE_P(Packs, SavedPackTest,
                         ::testing::Values(SavedPackCase{"FactoryValues", factorySet},
                                           SavedPackCase{"TunedValuesWhoseWeightsAddUp",
                                                         tunedWithEvenWeights}),
                         CaseName());

struct RefusedPackCase {
    const char* name;
    const char* pack;
    const char* named; // in the message of both tools
};

using RefusedPackTest = EditorAndCliTest<RefusedPackCase>;

QStringList shownTexts(ui::CEditorDlg& editor) {
    QStringList texts;
    for (const FieldInfo& field : kFields) {
        texts.append(textOf(editor, field.id));
    }
    return texts;
}

// The values before the refused key are not taken either.
TEST_P(RefusedPackTest, ChangesNothing) {
    const RefusedPackCase& c = GetParam();
    const QString named = QString::fromUtf8(c.named);
    BothTools tools(*this, tunedWithUnevenWeights());
    const QString pack = path(QStringLiteral("bad.json"));
    ASSERT_TRUE(writeAll(pack, QByteArray(c.pack)));
    const QStringList before = shownTexts(*tools.editor);
    tools.platform.fileNames = {pack};
    click(*tools.editor, ui::CEditorDlg::kLoadId);
    ASSERT_EQ(tools.platform.messages.size(), 1) << tools.said();
    const QString text = tools.platform.messages[0].request.text;
    EXPECT_TRUE(text.startsWith(QStringLiteral("The pack was not loaded; nothing has changed.")) &&
                text.contains(named))
        << text.toStdString();
    EXPECT_EQ(shownTexts(*tools.editor), before);
    const CliRun run = runInProcess({QStringLiteral("apply"), pack, tools.cliExe});
    EXPECT_EQ(run.exitCode, cli::kExitRefused);
    EXPECT_TRUE(run.err.contains(named)) << run.err.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Packs, RefusedPackTest,
    ::testing::Values(
        RefusedPackCase{"UnknownKey", R"({"mass": 500.0, "maxRpmm": 1})", "\"maxRpmm\""},
        RefusedPackCase{"DerivedKey", R"({"mass": 500.0, "easyGrip": 1.0})", "\"easyGrip\""},
        RefusedPackCase{"FractionInAnInteger", R"({"mass": 500.0, "humanRacePower": 800.5})",
                        "\"humanRacePower\""},
        RefusedPackCase{"NotJson", R"({"mass": 500.0,)", "line 1"}),
    CaseName());

} // namespace
} // namespace vantrel::test

int main(int argc, char** argv) {
    vantrel::test::useOwnHome();
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
