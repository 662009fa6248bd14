// vantrel-cli under faults that the kernel itself reports: strace makes the
// real system calls fail, with no test seam in the program. A sync that
// fails means the new content may never reach the disk, so the update must
// fail as a whole: exit status 2, gp3.exe as it was, nothing left beside it.
#include "file_fixtures.h"
#include "support/child_process.h"
#include "support/scratch_dir.h"

#include "physfile/physfile.h"
#include "support/case_name.h"
#include "support/synthetic_exe.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace vantrel::test {
namespace {

using test::PrintTo;

constexpr int kExitRefused = 2;

struct SyscallFault {
    const char* name;
    const char* inject; // strace's -e inject= argument
    const char* cause;  // errno's text in the refusal
};

class CliUnderSyscallFault : public testing::TestWithParam<SyscallFault> {};

TEST_P(CliUnderSyscallFault, ApplyFailsAndLeavesTheExe) {
    const SyscallFault& c = GetParam();
    if (!straceCanInject()) {
        GTEST_SKIP() << "strace cannot inject faults here (not installed, or ptrace denied)";
    }
    ScratchDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString exe = dir.filePath(QStringLiteral("gp3.exe"));
    const QString in = dir.filePath(QStringLiteral("in.qvp"));
    const QString log = dir.filePath(QStringLiteral("strace.log"));
    ASSERT_TRUE(writeApplyInputs(exe, in));
    const QByteArray before = readAll(exe);
    const QStringList entriesBefore = dir.entries() << QStringLiteral("strace.log");

    const ProgramRun run =
        runProgram({}, strace(),
                   {"-f", "-qq", "-o", log.toStdString(), "-E", leakCheckOffUnderTracer(), "-e",
                    std::string("inject=") + c.inject, VANTREL_CLI_PATH, "apply", in.toStdString(),
                    exe.toStdString()});
    ASSERT_EQ(run.problem, "");
    ASSERT_TRUE(readAll(log).contains("(INJECTED)")) << "no call was failed:\n"
                                                     << readAll(log).toStdString();
    EXPECT_EQ(run.exitCode, kExitRefused) << run.output;
    EXPECT_NE(run.output.find(c.cause), std::string::npos) << run.output;
    EXPECT_EQ(readAll(exe), before) << "gp3.exe was replaced";
    QStringList expectedEntries = entriesBefore;
    expectedEntries.sort();
    EXPECT_EQ(dir.entries(), expectedEntries);
}

INSTANTIATE_TEST_SUITE_P(
    RealFaults, CliUnderSyscallFault,
    testing::Values(SyscallFault{"SyncFails", "fsync,fdatasync:error=EIO", "Input/output error"},
                    SyscallFault{"DiskFullOnWrite", "pwrite64,copy_file_range:error=ENOSPC",
                                 "No space left on device"}),
    CaseName());

} // namespace
} // namespace vantrel::test
