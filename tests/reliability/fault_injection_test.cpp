// Each run fails exactly the Nth file operation, for every N that the
// operation has (in the way SQLite tests its I/O), and checks that nothing
// was lost: the error is reported, the file on disk is byte for byte what it
// was, no temporary file or safety copy is left beside it, and a failed
// import or load has changed no parameter. Only the sync of the folder
// comes after the last rename: its failure leaves the new content in place
// and says so. A safety copy whose folder cannot be synced is no copy to
// rely on: nothing is written, but once it has its name it stays, since
// another writer may already rely on it. The operations are those of the
// one design both systems run, so the same list holds on POSIX and on
// Windows.
#include "support/nth_fault.h"

#include "fileio/fileio.h"
#include "gamefile/gameexe.h"
#include "physfile/physfile.h"
#include "support/case_name.h"
#include "support/synthetic_exe.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>

namespace vantrel::test {
namespace {

using test::PrintTo;

struct Scenario {
    const char* name;
    const char* fileName;
    std::optional<QByteArray> existing; // the file before the run; none: no file
    std::vector<FileOp> expectedOps;    // of a clean run
    std::function<FileError(const QString& path, ParameterSet& records)> run;
    // The safety copy beside the file before the run; none: no copy.
    std::optional<QByteArray> existingCopy = std::nullopt;
    // The file's bytes that the clean run leaves in the safety copy.
    std::optional<QByteArray> copyAfter = std::nullopt;
    bool replaces = true; // the last rename puts new content in place
    // The operation after which the new safety copy has its name: from
    // then on it stays, whatever fails (another writer may rely on it).
    std::size_t copyNamedAt = 0;
};

std::vector<Scenario> scenarios() {
    const QByteArray exe = SyntheticExe().putStoredValues(factorySet().records()).bytes();
    const QByteArray edited = SyntheticExe().putStoredValues(editedSet().records()).bytes();
    const QByteArray physics = encodePhysicsFile(factorySet().records());
    const auto update = [](const QString& path, ParameterSet& set) {
        return UpdateExe(path, set.records());
    };
    using enum FileOp;
    return {
        {"ImportFromExe",
         "gp3.exe",
         exe,
         {Open, Read},
         [](const QString& path, ParameterSet& set) { return ImportFromExe(path, set.records()); }},
        // The signature is read from the file that is copied; the safety
        // copy is made once the new content is complete, before the rename.
        {"UpdateExe making its safety copy",
         "gp3.exe",
         exe,
         {Open, Read,  Read, Open,     Open, Owner, Copy,   Write,      Metadata, Sync,      Close,
          Open, Owner, Copy, Metadata, Sync, Close, Rename, SyncFolder, Rename,   SyncFolder},
         update,
         std::nullopt,
         exe,
         true,
         18},
        // The copy there is opened (never through a link), checked as
        // restore would check it, synced with its folder, and kept.
        {"UpdateExe with its safety copy",
         "gp3.exe",
         exe,
         {Open, Read, Read, Open, Open, Owner, Open, Read, Read, Sync, SyncFolder, Copy, Write,
          Metadata, Sync, Close, Rename, SyncFolder},
         update,
         edited,
         edited},
        // The copy is opened first and read only for its checks; it is
        // copied as an update copies.
        {"restoreExe",
         "gp3.exe",
         edited,
         {Open, Open, Read, Read, Open, Open, Owner, Copy, Metadata, Sync, Close, Rename,
          SyncFolder},
         [](const QString& path, ParameterSet&) { return restoreExe(path); },
         exe,
         exe},
        {"copyToNewFile",
         "gp3.exe",
         exe,
         {Open, Open, Owner, Copy, Metadata, Sync, Close, Rename, SyncFolder},
         [](const QString& path, ParameterSet&) { return copyToNewFile(path, safetyCopyOf(path)); },
         std::nullopt,
         exe,
         false,
         8},
        {"LoadPhysicsFile",
         "car.qvp",
         physics,
         {Open, Read},
         [](const QString& path, ParameterSet& set) {
             return LoadPhysicsFile(path, set.records());
         }},
        {"SavePhysicsFile over a file",
         "car.qvp",
         physics,
         {Open, Open, Owner, Write, Metadata, Sync, Close, Rename, SyncFolder},
         [](const QString& path, ParameterSet& set) {
             return SavePhysicsFile(path, set.records());
         }},
        {"SavePhysicsFile to a new file",
         "car.qvp",
         std::nullopt,
         {Open, Write, Sync, Close, Rename, SyncFolder},
         [](const QString& path, ParameterSet& set) {
             return SavePhysicsFile(path, set.records());
         }},
    };
}

struct RunResult {
    FileError error;
    std::vector<FileOp> ops;
    std::optional<QByteArray> fileAfter;
    std::optional<QByteArray> copyAfter;
    QStringList entriesAfter;
    ParameterSet recordsAfter;
};

std::optional<QByteArray> contentIfAny(const QString& path) {
    return QFile::exists(path) ? std::optional(readAll(path)) : std::nullopt;
}

// The scenario's files in a folder of their own, run under whatever fault
// injector is set meanwhile.
class ScenarioRun {
public:
    explicit ScenarioRun(const Scenario& scenario)
        : m_scenario(scenario)
        , m_path(m_dir.filePath(QString::fromLatin1(scenario.fileName)))
        , m_copy(safetyCopyOf(m_path)) {
        EXPECT_TRUE(m_dir.isValid());
        if (scenario.existing) {
            EXPECT_TRUE(writeAll(m_path, *scenario.existing));
        }
        if (scenario.existingCopy) {
            EXPECT_TRUE(writeAll(m_copy, *scenario.existingCopy));
        }
    }

    const QString& copy() const { return m_copy; }

    // The error and the files after the run; the operations are the
    // injector's to count.
    RunResult run() const {
        RunResult run{{}, {}, {}, {}, {}, editedSet()};
        run.error = m_scenario.run(m_path, run.recordsAfter);
        run.fileAfter = contentIfAny(m_path);
        run.copyAfter = contentIfAny(m_copy);
        run.entriesAfter = entriesOf(m_dir.path());
        return run;
    }

private:
    const Scenario& m_scenario;
    QTemporaryDir m_dir;
    QString m_path;
    QString m_copy;
};

RunResult runOnce(const Scenario& scenario, int failAt) {
    const ScenarioRun files(scenario);
    NthOperationFault fault(failAt);
    RunResult run = files.run();
    run.ops = fault.ops();
    return run;
}

class EveryOperationFails : public testing::TestWithParam<Scenario> {};

TEST_P(EveryOperationFails, CleanRunUsesTheExpectedOperationsAndChangesSomething) {
    const Scenario& scenario = GetParam();
    const RunResult clean = runOnce(scenario, 0);
    ASSERT_TRUE(clean.error.ok()) << clean.error.message().toStdString();
    EXPECT_EQ(clean.ops, scenario.expectedOps);
    EXPECT_EQ(clean.copyAfter, scenario.copyAfter);
    // Without a fault the run does change the files or the records, so the
    // checks below would see a failed run that changed them.
    const bool fileChanged =
        clean.fileAfter != scenario.existing || clean.copyAfter != scenario.existingCopy;
    const bool recordsChanged =
        !firstDifference(clean.recordsAfter.records(), editedSet().records()).empty();
    EXPECT_TRUE(fileChanged || recordsChanged);
}

TEST_P(EveryOperationFails, NothingIsLostWhicheverOperationFails) {
    const Scenario& scenario = GetParam();
    QStringList entriesBefore;
    if (scenario.existing) {
        entriesBefore << QString::fromLatin1(scenario.fileName);
    }
    if (scenario.existingCopy) {
        entriesBefore << safetyCopyOf(QString::fromLatin1(scenario.fileName));
    }
    const RunResult clean = runOnce(scenario, 0);
    const std::size_t count = clean.ops.size();
    ASSERT_GT(count, 0u);
    for (std::size_t n = 1; n <= count; ++n) {
        const FileOp op = clean.ops[n - 1];
        SCOPED_TRACE(testing::Message()
                     << "operation " << n << " of " << count << " (" << opName(op) << ") fails");
        const RunResult run = runOnce(scenario, static_cast<int>(n));
        EXPECT_FALSE(run.error.ok());
        EXPECT_FALSE(run.error.reason.isEmpty());
        EXPECT_EQ(run.ops.size(), n) << "the run goes on after the failure";
        if (op == FileOp::SyncFolder && n == count && scenario.replaces) {
            EXPECT_EQ(run.error.kind, FileErrorKind::NotDurable);
            EXPECT_TRUE(run.error.reason.contains("the new content is in place"))
                << run.error.reason.toStdString();
            EXPECT_EQ(run.fileAfter, clean.fileAfter);
            EXPECT_EQ(run.entriesAfter, clean.entriesAfter);
            continue;
        }
        EXPECT_TRUE(run.error.reason.contains("simulated I/O error"))
            << run.error.reason.toStdString();
        EXPECT_EQ(run.fileAfter, scenario.existing) << "the file changed";
        const bool copyNamed = scenario.copyNamedAt != 0 && n > scenario.copyNamedAt;
        EXPECT_EQ(run.copyAfter, copyNamed ? scenario.copyAfter : scenario.existingCopy)
            << "the safety copy changed";
        EXPECT_EQ(run.entriesAfter, copyNamed ? clean.entriesAfter : entriesBefore)
            << "files were left beside it";
        EXPECT_EQ(firstDifference(run.recordsAfter.records(), editedSet().records()), "");
    }
}

INSTANTIATE_TEST_SUITE_P(FileOperations, EveryOperationFails, testing::ValuesIn(scenarios()),
                         CaseName());

// Another program creates a file at the new copy's name once the run has
// found none there, just before the copy is renamed to it: the rename never
// replaces a file, so that one stays as it is, the run says so and writes
// nothing, and its own copy goes.
TEST(NewSafetyCopy, LeavesAFileAnotherProgramCreatedAtItsNameAlone) {
    const QByteArray others = "another program's file";
    for (const Scenario& scenario : scenarios()) {
        if (scenario.copyNamedAt == 0) {
            continue;
        }
        SCOPED_TRACE(scenario.name);
        const ScenarioRun files(scenario);
        RunResult run;
        {
            ActAt other(FileOp::Rename, [&] { EXPECT_TRUE(writeAll(files.copy(), others)); });
            run = files.run();
        }
        EXPECT_EQ(run.error.kind, FileErrorKind::Changed) << run.error.message().toStdString();
        EXPECT_TRUE(run.error.reason.contains(QStringLiteral("another program created it")))
            << run.error.reason.toStdString();
        EXPECT_EQ(run.fileAfter, scenario.existing);
        EXPECT_EQ(run.copyAfter, others);
        const QString fileName = QString::fromLatin1(scenario.fileName);
        EXPECT_EQ(run.entriesAfter, (QStringList{fileName, safetyCopyOf(fileName)}));
    }
}

} // namespace
} // namespace vantrel::test
