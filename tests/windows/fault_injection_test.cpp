// Each run fails exactly the Nth file operation of Windows' replacement and
// copy, for every N the operation has, and checks that nothing was lost:
// the error is reported, every file is byte for byte what it was, and no
// temporary file, backup or copy is left beside it. Windows syncs no
// folder, so no operation comes after the rename.
#include "support/nth_fault.h"
#include "win_support.h"

#include "fileio/fileio.h"
#include "gamefile/gameexe.h"
#include "support/case_name.h"
#include "support/synthetic_exe.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>

namespace vantrel::test {
namespace {

const QString kExe = QStringLiteral("gp3.exe");

// run gets the path of gp3.exe in a fresh folder, where the file stands only if existing is set.
// expectedOps fixes the kind and order of the operations, one entry for each that
// NthOperationFault counts.
struct Scenario {
    const char* name;
    bool existing;                   // a gp3.exe before the run
    std::vector<FileOp> expectedOps; // of a clean run
    std::function<FileError(const QString& path)> run;
};

// GoogleTest finds this by argument-dependent lookup and prints the name in place of the struct's
// raw bytes.
void PrintTo(const Scenario& c, std::ostream* os) {
    *os << c.name;
}

// Called once to write the file and again to compare it, so two calls must give the same bytes.
QByteArray original() {
    return SyntheticExe().putStoredValues(factorySet().records()).bytes();
}

ParameterSet editedSet() {
    ParameterSet set = factorySet();
    set.chassis.m_mass = 612.5;
    set.drivetrain.m_maxRpm = 17250;
    return set;
}

std::vector<Scenario> scenarios() {
    using enum FileOp;
    const auto accept = [](qint64) { return FileError{}; };
    return {
        {"ReadFileSpans",
         true,
         {Open, Read},
         [](const QString& path) {
             // Two spans, yet one Read is expected: the spans of a call count as a single
             // operation.
             return readFileSpans(path, {{0, 2}, {100, 8}}).error;
         }},
        {"ReplaceExistingFile",
         true,
         {Open, Open, Write, Metadata, Sync, Close, Rename},
         [](const QString& path) {
             return replaceFile(path, QByteArrayLiteral("new"), ReplacePolicy::ExistingOnly);
         }},
        {"CreateNewFile",
         false,
         {Open, Write, Sync, Close, Rename},
         [](const QString& path) {
             return replaceFile(path, QByteArrayLiteral("new"), ReplacePolicy::CreateOrReplace);
         }},
        {"PatchedCopy",
         true,
         {Open, Open, Open, Copy, Write, Metadata, Sync, Close, Rename},
         [accept](const QString& path) {
             return replaceWithPatchedCopy(path, {{4, QByteArrayLiteral("XY")}}, accept);
         }},
        {"PatchedCopyKeepingTheOriginal",
         true,
         {Open, Read, Open, Open, Copy, Write, Metadata, Sync, Close, Open, Copy, Metadata, Sync,
          Close, Rename, Rename},
         [](const QString& path) {
             // The list above ends in two renames, after both new files are complete. Failing the
             // 16th and last operation therefore hits the second rename when the first is already
             // done, and the test still demands gp3.exe alone with its old bytes, so the first
             // must be undone.
             PatchedCopyPlan plan;
             plan.patches = {{4, QByteArrayLiteral("XY")}};
             plan.check = [](const SourceFile& file) { return file.read(0, 2).error; };
             plan.keepOriginalAt = safetyCopyOf(path);
             return replaceWithPatchedCopy(path, plan);
         }},
        {"CopyToNewFile",
         true,
         {Open, Open, Copy, Metadata, Sync, Close, Rename},
         [](const QString& path) { return copyToNewFile(path, safetyCopyOf(path)); }},
        {"UpdateExe",
         true,
         {Open, Read, Read, Open, Open, Copy, Write, Metadata, Sync, Close, Open, Copy, Metadata,
          Sync, Close, Rename, Rename},
         [](const QString& path) { return UpdateExe(path, editedSet().records()); }},
    };
}

struct RunResult {
    FileError error;
    std::vector<FileOp> ops;
    std::optional<QByteArray> fileAfter;
    QStringList entriesAfter;
};

// failAt counts from 1; 0 matches no operation and gives a clean run. A folder of its own keeps
// one run's leftovers out of the next.
RunResult runOnce(const Scenario& scenario, int failAt) {
    QTemporaryDir dir;
    EXPECT_TRUE(dir.isValid());
    const QString path = dir.filePath(kExe);
    if (scenario.existing) {
        EXPECT_TRUE(writeAll(path, original()));
    }
    RunResult run;
    {
        // Lives around the scenario alone, so that writing the original before and reading the
        // result after are neither counted nor failed. The operations are copied out before it
        // goes.
        NthOperationFault fault(failAt);
        run.error = scenario.run(path);
        run.ops = fault.ops();
    }
    if (QFile::exists(path)) {
        run.fileAfter = readAll(path);
    }
    run.entriesAfter = entriesOf(dir.path());
    return run;
}

class EveryWindowsOperationFails : public testing::TestWithParam<Scenario> {};

TEST_P(EveryWindowsOperationFails, CleanRunUsesTheExpectedOperations) {
    const RunResult clean = runOnce(GetParam(), 0);
    ASSERT_TRUE(clean.error.ok()) << clean.error.message().toStdString();
    EXPECT_EQ(clean.ops, GetParam().expectedOps);
}

TEST_P(EveryWindowsOperationFails, NothingIsLostWhicheverOperationFails) {
    const Scenario& scenario = GetParam();
    const std::optional<QByteArray> before =
        scenario.existing ? std::optional<QByteArray>(original()) : std::nullopt;
    const QStringList entriesBefore = scenario.existing ? QStringList{kExe} : QStringList{};
    // Counted in a clean run rather than taken from expectedOps, so an operation added to the code
    // is failed here too.
    const std::size_t count = runOnce(scenario, 0).ops.size();
    // With a count of 0 the loop below would check nothing and the test would pass.
    ASSERT_GT(count, 0u);
    for (std::size_t n = 1; n <= count; ++n) {
        SCOPED_TRACE(testing::Message() << "operation " << n << " of " << count << " fails");
        const RunResult run = runOnce(scenario, static_cast<int>(n));
        EXPECT_FALSE(run.error.ok());
        // Any other failure, such as a folder that cannot be written, must not pass for the
        // simulated one.
        EXPECT_TRUE(run.error.reason.contains(QStringLiteral("simulated I/O error")))
            << run.error.message().toStdString();
        // The failed operation is recorded as well: a run that stops at its third has three
        // entries. A clean-up that went through counted operations would show up as more.
        EXPECT_EQ(run.ops.size(), n) << "the run goes on after the failure";
        EXPECT_EQ(run.fileAfter, before) << "the file changed";
        EXPECT_EQ(run.entriesAfter, entriesBefore) << "files were left beside it";
    }
}

INSTANTIATE_TEST_SUITE_P(WindowsFileOperations, EveryWindowsOperationFails,
                         testing::ValuesIn(scenarios()), CaseName());

} // namespace
} // namespace vantrel::test
