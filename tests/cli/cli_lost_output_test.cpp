// Standard output that takes nothing, by every way it can be lost (a full
// device, a stream that refuses every write, a pipe whose reader is gone),
// under each kind of command: a command that only prints fails; one that
// wrote its file says so with a status of its own; one that prints nothing
// loses nothing.
#include "cli_support.h"

#include "support/case_name.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <functional>
#include <streambuf>
#include <string>
#include <vector>

#ifdef Q_OS_UNIX
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#endif

namespace vantrel::test {
namespace {

using test::PrintTo;

enum class Loss { FullDevice, RefusingStream, ClosedPipe };

// An output that takes nothing, as a full disk.
class RefusingBuffer final : public std::streambuf {
protected:
    int_type overflow(int_type) override { return traits_type::eof(); }
    std::streamsize xsputn(const char*, std::streamsize) override { return 0; }
};

#ifdef Q_OS_UNIX
// Runs vantrel-cli with standard output into a pipe whose reading end is
// already closed, as in "vantrel-cli apply ... | true", and with SIGPIPE as a
// shell leaves it. A run that a signal ends has exit code -1.
CliRun runIntoClosedPipe(const QStringList& arguments) {
    int out[2];
    int err[2];
    if (::pipe(out) != 0 || ::pipe(err) != 0) {
        ADD_FAILURE() << "pipe: " << std::strerror(errno);
        return {};
    }
    ::close(out[0]);
    std::vector<std::string> texts;
    for (const QString& argument : arguments) {
        texts.push_back(argument.toStdString());
    }
    std::vector<char*> argv{const_cast<char*>(VANTREL_CLI_PATH)};
    for (std::string& text : texts) {
        argv.push_back(text.data());
    }
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::signal(SIGPIPE, SIG_DFL);
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(err[1], STDERR_FILENO);
        ::close(err[0]);
        ::execv(VANTREL_CLI_PATH, argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    QByteArray errBytes;
    char buffer[4096];
    for (ssize_t n; (n = ::read(err[0], buffer, sizeof buffer)) > 0;) {
        errBytes.append(buffer, n);
    }
    ::close(err[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    CliRun run;
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.err = QString::fromLocal8Bit(errBytes);
    return run;
}
#endif

// The run, and why standard output failed as the message gives it.
struct LostRun {
    CliRun run;
    QString reason;
};

LostRun runLosingOutput(Loss loss, const QStringList& arguments) {
    switch (loss) {
    case Loss::FullDevice:
        return {runCli(arguments, QStringLiteral("/dev/full")),
                QString::fromLocal8Bit(std::strerror(ENOSPC))};
    case Loss::RefusingStream: {
        RefusingBuffer refusing;
        std::ostream full(&refusing);
        return {runInProcess(arguments, &full), QStringLiteral("a write to it failed")};
    }
    case Loss::ClosedPipe:
        break;
    }
#ifdef Q_OS_UNIX
    return {runIntoClosedPipe(arguments), QString::fromLocal8Bit(std::strerror(EPIPE))};
#else
    return {};
#endif
}

struct LostOutputCase {
    const char* name;
    Loss loss;
    QStringList arguments;      // file names in the test's folder
    const char* written;        // the file the command writes; "" for none
    int exitCode;               // 2: the output failed; 3: written, its report lost
    bool appliedBefore = false; // gp3.exe holds in.qvp already, with its safety copy
};

// The mass each input gives, at its literal offset in the file written.
constexpr double kAppliedMass = 611.25;
constexpr double kFactoryMass = 605;

class LostOutputTest : public CliTest, public ::testing::WithParamInterface<LostOutputCase> {
protected:
    QStringList inFolder(const QStringList& arguments) const {
        QStringList paths;
        for (const QString& argument : arguments) {
            paths << (argument.contains(QLatin1Char('.')) ? path(argument) : argument);
        }
        return paths;
    }
};

TEST_P(LostOutputTest, StatusSaysWhatWasWritten) {
    const LostOutputCase& c = GetParam();
#ifndef Q_OS_UNIX
    if (c.loss != Loss::RefusingStream) {
        GTEST_SKIP() << "Windows has no always-full device like /dev/full, and no SIGPIPE";
    }
#endif
    const QString exe = writeExe(QStringLiteral("gp3.exe"), factorySet());
    writePhysics(QStringLiteral("in.qvp"),
                 factoryWith([](ParameterSet& s) { s.chassis.m_mass = kAppliedMass; }));
    if (c.appliedBefore) {
        ASSERT_EQ(runCli(inFolder({"apply", "in.qvp", "gp3.exe"})).exitCode, 0);
    }

    const auto [run, reason] = runLosingOutput(c.loss, inFolder(c.arguments));
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err.toStdString();
    QString err;
    if (c.exitCode == 2) {
        err =
            QStringLiteral("vantrel-cli: standard output could not be written (%1)\n").arg(reason);
    } else if (c.exitCode == 3) {
        err = QStringLiteral("vantrel-cli: %1: was written, but its report could not be "
                             "printed (standard output: %2)\n")
                  .arg(nativePath(path(QLatin1String(c.written))), reason);
    }
    EXPECT_EQ(run.err.toStdString(), err.toStdString());

    const QString written = QLatin1String(c.written);
    if (written == QLatin1String("gp3.exe")) {
        EXPECT_EQ(doubleBitsAt(readAll(exe), 1241720), bitsOf(kAppliedMass));
        EXPECT_EQ(doubleBitsAt(readAll(exe), 1241736), bitsOf(kAppliedMass));
    } else if (!written.isEmpty()) {
        const QByteArray file = readAll(path(written));
        ASSERT_EQ(file.size(), 188);
        EXPECT_EQ(doubleBitsAt(file, 4), bitsOf(kFactoryMass));
    }
}

const QStringList kApply{"apply", "in.qvp", "gp3.exe"};

INSTANTIATE_TEST_SUITE_P(
    Cli, LostOutputTest,
    ::testing::Values(
        LostOutputCase{"FullDeviceHelp", Loss::FullDevice, {"--help"}, "", 2},
        LostOutputCase{"FullDeviceApplyWithChangesToReport", Loss::FullDevice, kApply, "gp3.exe",
                       3},
        // Nothing is written, and the line saying so is lost.
        LostOutputCase{"FullDeviceApplyThatChangesNothing", Loss::FullDevice, kApply, "gp3.exe", 2,
                       true},
        LostOutputCase{
            "FullDeviceExport", Loss::FullDevice, {"export", "gp3.exe", "out.qvp"}, "out.qvp", 0},
        LostOutputCase{
            "FullDeviceDefaults", Loss::FullDevice, {"defaults", "out.qvp"}, "out.qvp", 0},
        LostOutputCase{"RefusingStreamShow", Loss::RefusingStream, {"show", "in.qvp"}, "", 2},
        LostOutputCase{"RefusingStreamApply", Loss::RefusingStream, kApply, "gp3.exe", 3},
        LostOutputCase{
            "RefusingStreamDefaults", Loss::RefusingStream, {"defaults", "out.qvp"}, "out.qvp", 0},
        LostOutputCase{"ClosedPipeApply", Loss::ClosedPipe, kApply, "gp3.exe", 3}),
    CaseName());

} // namespace
} // namespace vantrel::test
