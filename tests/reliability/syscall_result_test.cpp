// The results of the system calls that finish a replacement, made real in
// the real vantrel-cli: strace fails the sync of the new content and the
// rename over the target after the call has run, where the injected
// failures of the file layer, which fail a step before its call, cannot
// show whether the call's result is looked at. A result ignored would let
// the command report success over the old content, or the new content
// that a power cut can undo. And new files get the mode every new file
// gets, 0666 less the umask.
#include "file_fixtures.h"
#include "support/child_process.h"

#include "physfile/physfile.h"
#include "support/case_name.h"
#include "support/synthetic_exe.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace vantrel::test {
namespace {

using test::PrintTo;

constexpr int kExitRefused = 2;

// What each case runs: file names are those of the data folder, which
// holds gp3.exe with its safety copy (so that no copy is made, whose own
// sync and rename would come first), in.qvp and car.qvp.
struct Command {
    std::vector<std::string> arguments;
    const char* target; // the file the command replaces or creates
};

const Command kApply{{"apply", "in.qvp", "gp3.exe"}, "gp3.exe"};
const Command kSetPhysics{{"set", "car.qvp", "mass=610"}, "car.qvp"};
const Command kDefaultsNew{{"defaults", "new.qvp"}, "new.qvp"};
const Command kExportNewPack{{"export", "gp3.exe", "new.json"}, "new.json"};

// Which call the first failure must hit, so that the case fails what it
// means to.
enum class FailedCall {
    ContentSync,      // the sync of the new content: a file in the folder
    RenameOverTarget, // the rename to the target's name
};

struct ResultCase {
    const char* name;
    Command command;
    const char* inject; // strace's -e inject= argument
    FailedCall call;
    int cause; // the errno whose text the refusal names
};

// Every sync call and every rename call, whichever of them the code uses.
constexpr char kSyncFails[] = "fsync,fdatasync:error=EIO";
// An update first syncs the safety copy it relies on and that copy's
// folder: every sync from the third on.
constexpr char kSyncFailsAfterTheCopys[] = "fsync,fdatasync:error=EIO:when=3+";
constexpr char kRenameFails[] = "rename,renameat,renameat2:error=EACCES";

class DataFolder {
public:
    DataFolder() {
        const QString exe = path("gp3.exe");
        m_ready = m_dir.isValid() && writeApplyInputs(exe, path("in.qvp")) &&
                  writeAll(safetyCopyOf(exe), readAll(exe)) &&
                  writeAll(path("car.qvp"), encodePhysicsFile(factorySet().records()));
    }
    bool ready() const { return m_ready; }
    QString path(const char* name) const { return m_dir.filePath(QString::fromLatin1(name)); }
    QString folder() const { return m_dir.path(); }
    QStringList entries() const { return entriesOf(m_dir.path()); }

    std::vector<std::string> commandLine(const Command& command) const {
        std::vector<std::string> line{VANTREL_CLI_PATH};
        for (const std::string& argument : command.arguments) {
            const bool isFile =
                argument.find('.') != std::string::npos && argument.find('=') == std::string::npos;
            line.push_back(isFile ? path(argument.c_str()).toStdString() : argument);
        }
        return line;
    }

    // Each file's bytes, by name.
    std::map<QString, QByteArray> contents() const {
        std::map<QString, QByteArray> files;
        for (const QString& name : entries()) {
            files[name] = readAll(m_dir.filePath(name));
        }
        return files;
    }

private:
    QTemporaryDir m_dir;
    bool m_ready = false;
};

// The first call strace failed, with the file its descriptor names (-y).
std::string firstInjectedCall(const QByteArray& log) {
    std::istringstream lines(log.toStdString());
    for (std::string line; std::getline(lines, line);) {
        if (line.find("(INJECTED)") != std::string::npos) {
            return line;
        }
    }
    return {};
}

class CliWhenTheCallFails : public testing::TestWithParam<ResultCase> {};

TEST_P(CliWhenTheCallFails, RefusesAndLeavesEveryFileAsItWas) {
    const ResultCase& c = GetParam();
    if (!straceCanInject()) {
        GTEST_SKIP() << "strace cannot trace here (not installed, or ptrace not permitted), so "
                        "no system call can be failed for real";
    }
    const DataFolder data;
    ASSERT_TRUE(data.ready());
    const QTemporaryDir logDir;
    const QString log = logDir.filePath(QStringLiteral("strace.log"));
    const auto before = data.contents();

    std::vector<std::string> arguments{"-f",
                                       "-qq",
                                       "-y",
                                       "-o",
                                       log.toStdString(),
                                       "-E",
                                       leakCheckOffUnderTracer(),
                                       "-e",
                                       std::string("inject=") + c.inject};
    const std::vector<std::string> command = data.commandLine(c.command);
    arguments.insert(arguments.end(), command.begin(), command.end());
    const ProgramRun run = runProgram({}, strace(), arguments);
    ASSERT_EQ(run.problem, "");

    const std::string injected = firstInjectedCall(readAll(log));
    ASSERT_NE(injected, "") << "no call was failed:\n" << readAll(log).toStdString();
    if (c.call == FailedCall::ContentSync) {
        // A file in the folder (the folder itself is synced after the
        // rename), and not the safety copy.
        EXPECT_NE(injected.find(data.folder().toStdString() + "/"), std::string::npos) << injected;
        EXPECT_EQ(injected.find(".vantrel-original"), std::string::npos) << injected;
    } else {
        EXPECT_NE(injected.find(std::string(", \"") + c.command.target + "\""), std::string::npos)
            << injected;
    }

    EXPECT_EQ(run.exitCode, kExitRefused) << run.output;
    EXPECT_EQ(
        run.output.rfind("vantrel-cli: " + data.path(c.command.target).toStdString() + ": ", 0), 0u)
        << run.output;
    EXPECT_NE(run.output.find(std::strerror(c.cause)), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("nothing was written"), std::string::npos) << run.output;
    EXPECT_EQ(data.contents(), before) << "a file was changed, made or left behind";
}

INSTANTIATE_TEST_SUITE_P(
    RealFaults, CliWhenTheCallFails,
    testing::Values(
        ResultCase{"ApplySyncFails", kApply, kSyncFailsAfterTheCopys, FailedCall::ContentSync, EIO},
        ResultCase{"SetPhysicsFileSyncFails", kSetPhysics, kSyncFails, FailedCall::ContentSync,
                   EIO},
        ResultCase{"DefaultsNewFileSyncFails", kDefaultsNew, kSyncFails, FailedCall::ContentSync,
                   EIO},
        ResultCase{"ApplyRenameFails", kApply, kRenameFails, FailedCall::RenameOverTarget, EACCES},
        ResultCase{"SetPhysicsFileRenameFails", kSetPhysics, kRenameFails,
                   FailedCall::RenameOverTarget, EACCES},
        ResultCase{"DefaultsNewFileRenameFails", kDefaultsNew, kRenameFails,
                   FailedCall::RenameOverTarget, EACCES}),
    CaseName());

// ---- the mode of a new file ----

// This process's umask, for the life of the object; a child started
// meanwhile inherits it.
class Umask {
public:
    explicit Umask(mode_t mask)
        : m_saved(::umask(mask)) {}
    ~Umask() { ::umask(m_saved); }
    Umask(const Umask&) = delete;
    Umask& operator=(const Umask&) = delete;

private:
    mode_t m_saved;
};

struct ModeCase {
    const char* name;
    Command command;
    mode_t umask;
    mode_t expected; // 0666 less the umask, written out
};

class NewFileMode : public testing::TestWithParam<ModeCase> {};

TEST_P(NewFileMode, IsWhatEveryNewFileGets) {
    const ModeCase& c = GetParam();
    const DataFolder data;
    ASSERT_TRUE(data.ready());
    const std::vector<std::string> line = data.commandLine(c.command);
    ProgramRun run;
    {
        const Umask mask(c.umask);
        run = runProgram({}, line.front(), {line.begin() + 1, line.end()});
    }
    ASSERT_EQ(run.problem, "");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(modeOf(data.path(c.command.target)), c.expected)
        << std::oct << "mode 0" << modeOf(data.path(c.command.target)) << " under umask 0"
        << c.umask;
}

const Command kExportNewPhysics{{"export", "gp3.exe", "new.qvp"}, "new.qvp"};

INSTANTIATE_TEST_SUITE_P(
    RealFiles, NewFileMode,
    testing::Values(ModeCase{"DefaultsUmask022", kDefaultsNew, 022, 0644},
                    ModeCase{"DefaultsUmask077", kDefaultsNew, 077, 0600},
                    ModeCase{"DefaultsUmask002", kDefaultsNew, 002, 0664},
                    ModeCase{"ExportPhysicsFileUmask022", kExportNewPhysics, 022, 0644},
                    ModeCase{"ExportPhysicsFileUmask077", kExportNewPhysics, 077, 0600},
                    ModeCase{"ExportPackUmask022", kExportNewPack, 022, 0644},
                    ModeCase{"ExportPackUmask077", kExportNewPack, 077, 0600},
                    ModeCase{"ExportPackUmask002", kExportNewPack, 002, 0664}),
    CaseName());

} // namespace
} // namespace vantrel::test
