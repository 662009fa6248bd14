// The command line writes what the editor writes: export what Save writes
// right after the start-up import, defaults what Save writes after
// Defaults, apply what Load and then Update write.
// The editor runs here as a user drives it, through the fake platform, on
// a game directory of its own; vantrel-cli on a copy of the same files.
#include "cli_support.h"
#include "support/case_name.h"
#include "support/editor_support.h"
#include "support/own_home.h"

#include "physfile/physfile.h"

#include <QApplication>
#include <QFile>

#include <cmath>
#include <functional>
#include <limits>

namespace vantrel::test {
namespace {

using test::PrintTo;

enum class Command { Export, Defaults, Apply };

struct ParityCase {
    const char* name;
    Command command;
    std::function<SyntheticExe()> exe;
    ParameterSet in; // Apply: the physics file loaded and applied
    qint64 inBytes;
    QStringList changes;                                 // Apply: the lines it prints
    std::function<void(const ParameterSet&)> check = {}; // Export, Defaults: the file written
};

class ParityTest : public CliTest, public ::testing::WithParamInterface<ParityCase> {};

// The file the editor writes: the physics file Save writes, or gp3.exe
// after Load and Update.
QByteArray editorWrites(const ParityCase& c, const QByteArray& inFile) {
    FakePlatform platform;
    GameDir game;
    EXPECT_TRUE(c.exe().writeTo(game.exePath()));
    const QString saved = game.path(QStringLiteral("saved.qvp"));
    const QString in = game.path(QStringLiteral("in.qvp"));
    EXPECT_TRUE(writeAll(in, inFile));
    auto editor = startEditor();
    if (c.command != Command::Apply) {
        if (c.command == Command::Defaults) {
            click(*editor, ui::CEditorDlg::kDefaultsId);
        }
        platform.fileNames = {saved};
        click(*editor, ui::CEditorDlg::kSaveId);
    } else {
        platform.fileNames = {in};
        click(*editor, ui::CEditorDlg::kLoadId);
        click(*editor, ui::CEditorDlg::kUpdateId); // confirmed
    }
    const QStringList said = platform.messageTexts();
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

} // namespace
} // namespace vantrel::test

int main(int argc, char** argv) {
    vantrel::test::useOwnHome();
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
