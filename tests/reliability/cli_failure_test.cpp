// vantrel-cli under the same real failures as the core: a write stopped by a
// file-size limit, and files or folders without permission for an
// unprivileged user. Each refusal is one line naming the file and its cause,
// exit status 2, and the files as they were.
#include "case_name.h"
#include "child_process.h"
#include "scratch_dir.h"

#include "physfile/physfile.h"
#include "support/synthetic_exe.h"

#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace vantrel::test {
namespace {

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

void PrintTo(const CliCase& c, std::ostream* os) {
    *os << c.name;
}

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
    ASSERT_TRUE(SyntheticExe().putStoredValues(factorySet().records()).writeTo(exe));
    ParameterSet tuned = factorySet();
    tuned.chassis.m_mass = 611.25;
    ASSERT_TRUE(writeAll(in, encodePhysicsFile(tuned.records())));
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

} // namespace
} // namespace vantrel::test
