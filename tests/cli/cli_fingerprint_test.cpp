// A gp3.exe that does not look like the game (its write-only copies
// disagree with the values they copy): apply, set and restore refuse it
// unless --force is given; show, export and diff read it with a warning.
#include "cli_support.h"

#include "support/case_name.h"

#include <QDir>
#include <QFile>

namespace vantrel::test {
namespace {

using test::PrintTo;

// Two parameterized suites run vantrel-cli on a synthetic executable whose second copy of the
// mass, at offset 1241736, has been made to disagree with the first, at 1241720. The writing suite
// lays out its files in SetUp, then runs a command without --force, comparing snapshots of the
// folder, or with it, comparing the two copies afterwards. The reading suite runs a command on the
// altered executable and then on an unaltered one, so that the warning is tied to the mismatch
// alone. Both expect the same description of the mismatch, kept in kUnlike.
constexpr qint64 kMassCopyAt = 1241736;

// The 605 is the factory mass and 1.2e-244 the value exeWithHexEditedMassCopy puts in the copy, so
// this text has to change together with either of them.
const QString kUnlike = QStringLiteral(
    "does not look like the Grand Prix 3 executable vantrel-cli knows: its two copies of the "
    "mass differ (605 and 1.2e-244)");

SyntheticExe exeWithHexEditedMassCopy() {
    SyntheticExe exe = exeHolding(factorySet());
    exe.putDouble(kMassCopyAt, 1.2e-244);
    return exe;
}

struct WriteCase {
    const char* name;
    // The cases are built with the suite, before a test has its folder, so real paths can only be
    // filled in later, by arguments().
    QStringList arguments; // "EXE" stands for the game executable, "IN" for a physics file
};

class UnlikeExeWrite : public CliTest, public ::testing::WithParamInterface<WriteCase> {
protected:
    void SetUp() override {
        // m_exe has to be set first, since the place of the safety copy below is worked out from
        // it.
        m_exe = writeExe(QStringLiteral("gp3.exe"), exeWithHexEditedMassCopy());
        writePhysics(QStringLiteral("in.qvp"), tunedSet());
        // A safety copy for restore to put back, of the file's length.
        ASSERT_TRUE(exeHolding(factorySet()).writeTo(safetyCopyOf(m_exe)));
    }

    QStringList arguments(bool force) const {
        QStringList arguments;
        for (const QString& argument : GetParam().arguments) {
            // Only a whole argument is replaced, so "mass=600" and "--dry-run" pass through as
            // they are.
            arguments.append(argument == QLatin1String("EXE")  ? m_exe
                             : argument == QLatin1String("IN") ? path(QStringLiteral("in.qvp"))
                                                               : argument);
        }
        if (force) {
            arguments.append(QStringLiteral("--force"));
        }
        return arguments;
    }

    QString m_exe;
};

TEST_P(UnlikeExeWrite, IsRefusedNamingWhatDiffers) {
    // The whole folder is compared and not the executable alone, so a changed safety copy or a
    // stray new file fails the test too.
    const auto before = snapshot(m_dir.path());
    const CliRun run = runCli(arguments(false));
    expectRefusal(run, m_exe,
                  {kUnlike, QStringLiteral("nothing was written (--force writes all the same)")});
    EXPECT_EQ(snapshot(m_dir.path()), before);
}

// A dry run with --force makes every check but this one, and writes nothing.
TEST_P(UnlikeExeWrite, GoesOnWithForceAndOneWarningLine) {
    const bool dryRun = GetParam().arguments.contains(QStringLiteral("--dry-run"));
    const QByteArray before = readAll(m_exe);
    const CliRun run = runCli(arguments(true));
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    ASSERT_EQ(run.errLines().size(), 1) << run.err.toStdString();
    EXPECT_EQ(run.errLines().front(), QStringLiteral("vantrel-cli: ") + nativePath(m_exe) +
                                          QStringLiteral(": warning: ") + kUnlike +
                                          QStringLiteral("; going ahead, as --force asks"));
    const QByteArray after = readAll(m_exe);
    if (dryRun) {
        EXPECT_EQ(after, before);
        EXPECT_TRUE(run.outLines().endsWith(QStringLiteral("dry run: nothing was written")));
        return;
    }
    // Whatever was written holds the copy of the mass the game keeps.
    EXPECT_EQ(doubleBitsAt(after, kMassCopyAt), doubleBitsAt(after, 1241720));
}

INSTANTIATE_TEST_SUITE_P(
    Cli, UnlikeExeWrite,
    ::testing::Values(
        WriteCase{"apply", {QStringLiteral("apply"), QStringLiteral("IN"), QStringLiteral("EXE")}},
        WriteCase{"apply dry run",
                  {QStringLiteral("apply"), QStringLiteral("IN"), QStringLiteral("EXE"),
                   QStringLiteral("--dry-run")}},
        WriteCase{"set",
                  {QStringLiteral("set"), QStringLiteral("EXE"), QStringLiteral("mass=600")}},
        WriteCase{"restore", {QStringLiteral("restore"), QStringLiteral("EXE")}},
        WriteCase{"restore dry run",
                  {QStringLiteral("restore"), QStringLiteral("EXE"), QStringLiteral("--dry-run")}}),
    CaseName());

struct ReadCase {
    const char* name;
    QStringList arguments; // after the command and the executable
    QString command;
};

class UnlikeExeRead : public CliTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(UnlikeExeRead, ReadsWithOneWarningLine) {
    const ReadCase& c = GetParam();
    for (const bool unlike : {true, false}) {
        // Both passes use the same file name, so the second replaces the altered executable. An
        // export case then finds the output of its first pass in place and must still succeed in
        // silence.
        const QString exe = writeExe(QStringLiteral("gp3.exe"), unlike ? exeWithHexEditedMassCopy()
                                                                       : exeHolding(factorySet()));
        QStringList arguments{c.command, exe};
        for (const QString& argument : c.arguments) {
            // Options stay as they are; anything else is a file in the test's folder. For diff,
            // "gp3.exe" thus becomes the very path already given as the first operand.
            arguments.append(argument.startsWith(QLatin1Char('-')) ? argument : path(argument));
        }
        const CliRun run = runCli(arguments);
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        if (!unlike) {
            EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();
            continue;
        }
        // One line for each time the executable is read.
        const QString warning = QStringLiteral("vantrel-cli: ") + nativePath(exe) +
                                QStringLiteral(": warning: ") + kUnlike +
                                QStringLiteral("; its values are read as they stand");
        // For show the count is 0, which gives one warning; diff names gp3.exe once more, which
        // gives 1 + 1 = 2 equal lines.
        EXPECT_EQ(run.errLines(),
                  QStringList(c.arguments.count(QStringLiteral("gp3.exe")) + 1, warning));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cli, UnlikeExeRead,
    ::testing::Values(
        ReadCase{"show", {}, QStringLiteral("show")},
        ReadCase{"show json", {QStringLiteral("--json")}, QStringLiteral("show")},
        ReadCase{"export", {QStringLiteral("out.qvp")}, QStringLiteral("export")},
        ReadCase{"export json", {QStringLiteral("out.json")}, QStringLiteral("export")},
        ReadCase{
            "diff with itself, read twice", {QStringLiteral("gp3.exe")}, QStringLiteral("diff")}),
    CaseName());

} // namespace
} // namespace vantrel::test
