// vantrel-cli under the same real failures as the core: a write stopped by a
// file-size limit, and files or folders without permission for an
// unprivileged user. Each refusal is one line naming the file and its cause,
// exit status 2, and the files as they were.
#include "file_fixtures.h"
#include "support/child_process.h"
#include "support/scratch_dir.h"

#include "physfile/physfile.h"
#include "support/case_name.h"
#include "support/synthetic_exe.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vantrel::test {
namespace {

using test::PrintTo;

constexpr int kExitRefused = 2;

// The data folder holds gp3.exe and in.qvp; the case names the command and
// the file it must leave alone.
struct CliCase {
    const char* name;
    std::vector<std::string> arguments; // file names are resolved in the data folder
    const char* protectedFile;          // the file the command would write
    bool protectedExists;
    mode_t protectedMode;
    mode_t dirMode;
    std::optional<long> fileSizeLimit;
    std::string expected; // in the refusal line; empty: the command succeeds
};

const std::string kNotWritable = "cannot be written";
const std::string kDenied = std::strerror(EACCES); // by the folder
const std::string kTooLarge = std::strerror(EFBIG);

// A copy of vantrel-cli that the unprivileged user can run: the build folder
// may lie where that user cannot reach.
class CliOutsideTheBuild {
public:
    CliOutsideTheBuild()
        : m_path(m_dir.filePath(QStringLiteral("vantrel-cli"))) {
        const bool copied =
            QFile::copy(QStringLiteral(VANTREL_CLI_PATH), m_path) && m_dir.handOver(m_path, 0755);
        EXPECT_TRUE(copied);
    }
    std::string path() const { return m_path.toStdString(); }

private:
    ScratchDir m_dir;
    QString m_path;
};

class CliUnderFailure : public testing::TestWithParam<CliCase> {};

TEST_P(CliUnderFailure, RefusesInOneLineAndLeavesTheFile) {
    const CliCase& c = GetParam();
    const CliOutsideTheBuild cli;
    ScratchDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString exe = dir.filePath(QStringLiteral("gp3.exe"));
    const QString in = dir.filePath(QStringLiteral("in.qvp"));
    ASSERT_TRUE(writeApplyInputs(exe, in));
    ASSERT_TRUE(dir.handOver(exe, 0644) && dir.handOver(in, 0644));
    const QString target = dir.filePath(QString::fromLatin1(c.protectedFile));
    if (c.protectedExists) {
        ASSERT_TRUE(dir.handOver(target, c.protectedMode));
    }
    ASSERT_TRUE(dir.handOver(dir.path(), c.dirMode));
    const QStringList entriesBefore = dir.entries();
    const QByteArray before = readAll(target);

    std::vector<std::string> arguments;
    for (const std::string& argument : c.arguments) {
        const bool isFile = argument.find('.') != std::string::npos;
        arguments.push_back(isFile ? dir.filePath(QString::fromStdString(argument)).toStdString()
                                   : argument);
    }
    ChildOptions options;
    options.asActingUser = true;
    options.fileSizeLimit = c.fileSizeLimit;
    const ProgramRun run = runProgram(options, cli.path(), arguments);
    ASSERT_EQ(run.problem, "");
    if (c.expected.empty()) {
        EXPECT_EQ(run.exitCode, 0) << run.output; // the control: with permission it works
        return;
    }
    EXPECT_EQ(run.exitCode, kExitRefused) << run.output;
    EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\n'), 1) << run.output;
    EXPECT_NE(run.output.find(target.toStdString()), std::string::npos) << run.output;
    EXPECT_NE(run.output.find(c.expected), std::string::npos) << run.output;
    EXPECT_EQ(dir.entries(), entriesBefore);
    EXPECT_EQ(readAll(target), before);
}

INSTANTIATE_TEST_SUITE_P(RealFailures, CliUnderFailure,
                         testing::Values(CliCase{"ApplyWithPermission",
                                                 {"apply", "in.qvp", "gp3.exe"},
                                                 "gp3.exe",
                                                 true,
                                                 0644,
                                                 0755,
                                                 std::nullopt,
                                                 ""},
                                         CliCase{"ApplyToReadOnlyExe",
                                                 {"apply", "in.qvp", "gp3.exe"},
                                                 "gp3.exe",
                                                 true,
                                                 0444,
                                                 0755,
                                                 std::nullopt,
                                                 kNotWritable},
                                         CliCase{"ApplyToExeInReadOnlyFolder",
                                                 {"apply", "in.qvp", "gp3.exe"},
                                                 "gp3.exe",
                                                 true,
                                                 0644,
                                                 0555,
                                                 std::nullopt,
                                                 kDenied},
                                         CliCase{"ApplyPastFileSizeLimit",
                                                 {"apply", "in.qvp", "gp3.exe"},
                                                 "gp3.exe",
                                                 true,
                                                 0644,
                                                 0755,
                                                 kSyntheticExeSize / 2,
                                                 kTooLarge},
                                         CliCase{"ExportIntoReadOnlyFolder",
                                                 {"export", "gp3.exe", "out.qvp"},
                                                 "out.qvp",
                                                 false,
                                                 0,
                                                 0555,
                                                 std::nullopt,
                                                 kDenied},
                                         CliCase{"ExportOverReadOnlyFile",
                                                 {"export", "gp3.exe", "in.qvp"},
                                                 "in.qvp",
                                                 true,
                                                 0444,
                                                 0755,
                                                 std::nullopt,
                                                 kNotWritable},
                                         CliCase{"DefaultsPastFileSizeLimit",
                                                 {"defaults", "in.qvp"},
                                                 "in.qvp",
                                                 true,
                                                 0644,
                                                 0755,
                                                 kPhysicsFileSize / 2,
                                                 kTooLarge}),
                         CaseName());

// ---- written, but its folder not synced ----

// Each writing command with the sync of the folder failing (the second
// fsync: the first is the new file's own): the new content is in place, so
// the status is the one for a written file with a problem, not the refusal's.
struct FolderSyncCase {
    const char* name;
    std::vector<std::string> arguments; // file names are resolved in the data folder
    const char* written;
    std::string printed; // a line on standard output as well, when not empty
    // Which fsync is the folder's after the rename: an update first syncs
    // the safety copy it relies on and its folder, then the new content.
    int folderSync = 2;
};

std::string folderSyncFault(int when) {
    return "inject=fsync:error=EIO:when=" + std::to_string(when);
}

class CliFolderSyncFails : public testing::TestWithParam<FolderSyncCase> {};

TEST_P(CliFolderSyncFails, ReportsTheFileWrittenButNotDurable) {
    const FolderSyncCase& c = GetParam();
    if (!straceCanInject()) {
        GTEST_SKIP() << "strace cannot inject faults here (not installed, or ptrace denied)";
    }
    QTemporaryDir dir;
    const QString exe = dir.filePath(QStringLiteral("gp3.exe"));
    ASSERT_TRUE(writeApplyInputs(exe, dir.filePath(QStringLiteral("in.qvp"))));
    // With its safety copy there, apply makes none, whose syncs would come first.
    ASSERT_TRUE(writeAll(dir.filePath(kSafetyCopyName), readAll(exe)));
    const QString written = dir.filePath(QString::fromLatin1(c.written));
    const QByteArray before = readAll(written);

    std::vector<std::string> arguments{"-f",
                                       "-qq",
                                       "-o",
                                       "/dev/null",
                                       "-E",
                                       leakCheckOffUnderTracer(),
                                       "-e",
                                       folderSyncFault(c.folderSync),
                                       VANTREL_CLI_PATH};
    for (const std::string& argument : c.arguments) {
        const bool isFile = argument.find('.') != std::string::npos;
        arguments.push_back(isFile ? dir.filePath(QString::fromStdString(argument)).toStdString()
                                   : argument);
    }
    const ProgramRun run = runProgram({}, strace(), arguments);
    ASSERT_EQ(run.problem, "");
    EXPECT_EQ(run.exitCode, 3) << run.output;
    EXPECT_NE(run.output.find("vantrel-cli: " + written.toStdString() +
                              ": the new content is in place, but writing its folder to the disk "
                              "failed (" +
                              std::strerror(EIO) + ")"),
              std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find(c.printed), std::string::npos) << run.output;
    EXPECT_NE(readAll(written), before);
    EXPECT_FALSE(readAll(written).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    RealFaults, CliFolderSyncFails,
    testing::Values(
        FolderSyncCase{
            "Apply", {"apply", "in.qvp", "gp3.exe"}, "gp3.exe", "mass: 605 -> 611.25\n", 4},
        FolderSyncCase{"Export", {"export", "gp3.exe", "out.qvp"}, "out.qvp", ""},
        FolderSyncCase{"Defaults", {"defaults", "in.qvp"}, "in.qvp", ""}),
    CaseName());

// ---- a dry run answers as the real command ----

// Each case lays out a game folder for the unprivileged user and gives the
// game executable to set; the dry run must refuse exactly as the real
// command does (before, the dry run checked the names on its own and said
// it would make the safety copy while the command itself refused).
struct DryRunCase {
    const char* name;
    std::function<QString(const ScratchDir& dir)> layOut; // the exe to set
    bool needsRoot = false;                               // a file of root's, set by another user
};

class DryRunAsTheRealCommand : public testing::TestWithParam<DryRunCase> {};

TEST_P(DryRunAsTheRealCommand, RefusesWhatTheCommandRefuses) {
    const DryRunCase& c = GetParam();
    if (c.needsRoot && !actingUser().dropsRoot) {
        GTEST_SKIP() << "needs root, to own a file the unprivileged user writes";
    }
    const CliOutsideTheBuild cli;
    ScratchDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString exe = c.layOut(dir);
    const QStringList before = entriesOf(QFileInfo(exe).absolutePath());
    ChildOptions options;
    options.asActingUser = true;
    const ProgramRun dry =
        runProgram(options, cli.path(), {"set", exe.toStdString(), "mass=610", "--dry-run"});
    const ProgramRun real = runProgram(options, cli.path(), {"set", exe.toStdString(), "mass=610"});
    ASSERT_EQ(dry.problem, "");
    ASSERT_EQ(real.problem, "");
    EXPECT_EQ(real.exitCode, kExitRefused) << real.output;
    EXPECT_EQ(dry.exitCode, real.exitCode) << dry.output;
    EXPECT_EQ(dry.output, real.output);
    EXPECT_EQ(entriesOf(QFileInfo(exe).absolutePath()), before);
}

INSTANTIATE_TEST_SUITE_P(
    RealFailures, DryRunAsTheRealCommand,
    testing::Values(
        // A link A/gp3.exe -> ../B/gp3.exe with a copy beside each name,
        // two files: which holds the original cannot be told.
        DryRunCase{
            "LinkWithTwoDifferentCopies",
            [](const ScratchDir& dir) {
                QDir(dir.path()).mkpath(QStringLiteral("A"));
                QDir(dir.path()).mkpath(QStringLiteral("B"));
                const QString target = dir.filePath(QStringLiteral("B/gp3.exe"));
                writeAll(target, syntheticExe());
                writeAll(safetyCopyOf(target), syntheticExe());
                const QString link = dir.filePath(QStringLiteral("A/gp3.exe"));
                QFile::link(QStringLiteral("../B/gp3.exe"), link);
                writeAll(safetyCopyOf(link), syntheticExe());
                for (const QString& file : {target, safetyCopyOf(target), safetyCopyOf(link)}) {
                    dir.handOver(file, 0644);
                }
                for (const char* folder : {"A", "B"}) {
                    dir.handOver(dir.filePath(QLatin1String(folder)), 0755);
                }
                dir.handOver(dir.path(), 0755);
                return link;
            }},
        // Root's gp3.exe, writable by all, in a folder writable by all:
        // the new file would not keep root's group, which may use it.
        DryRunCase{"RootsFileWritableByAll",
                   [](const ScratchDir& dir) {
                       const QString exe = dir.filePath(QStringLiteral("gp3.exe"));
                       writeAll(exe, syntheticExe());
                       ::chmod(QFile::encodeName(exe).constData(), 0666);
                       ::chmod(QFile::encodeName(dir.path()).constData(), 0777);
                       return exe;
                   },
                   true},
        // A name so long that the safety copy's name would be too long.
        DryRunCase{"NameWithoutRoomForTheCopysSuffix",
                   [](const ScratchDir& dir) {
                       const QString exe =
                           dir.filePath(QString(246, QLatin1Char('g')) + QStringLiteral(".exe"));
                       writeAll(exe, syntheticExe());
                       dir.handOver(exe, 0644);
                       dir.handOver(dir.path(), 0755);
                       return exe;
                   }}),
    CaseName());

} // namespace
} // namespace vantrel::test
