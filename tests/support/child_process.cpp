/*
 * Forks children that run a callback or a program under imposed limits, and turns whatever becomes
 * of them into a result the parent can read. forkChild does the shared work: the child imposes the
 * options and runs its body with the write end of a pipe, while the parent reads that pipe to its
 * end and only then collects the exit status. runInChild sends an encoded ChildOutcome through the
 * pipe, and runProgram points the program's standard output and error at it. Reserved exit codes
 * tell the parent which step failed in the child.
 */
#include "support/child_process.h"

#include <QStandardPaths>

#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace vantrel::test {
namespace {

// Exit codes of a child that could not run its action.
constexpr int kSetupFailed = 120;
constexpr int kReportFailed = 121;
constexpr int kExecFailed = 122;
constexpr int kActionThrew = 123;

// A pipe may take only part of a long report, so each round goes on from the first unwritten byte.
// A write that returns 0 counts as failure, which keeps the loop from spinning.
bool writeAllBytes(int fd, const std::string& bytes) {
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        written += static_cast<std::size_t>(n);
    }
    return true;
}

// End of file comes only when every copy of the write end is closed, including any that a child's
// own children inherited. A read error also ends the loop and gives back what had arrived.
std::string readAllBytes(int fd) {
    std::string bytes;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return bytes;
        }
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
}

// The user id must change last, because setting the groups needs the root privilege that setresuid
// gives up. Setting the real, effective and saved ids together leaves no id to return to.
bool becomeUser(const Identity& user) {
    return ::setgroups(user.groups.size(), user.groups.data()) == 0 &&
           ::setresgid(user.gid, user.gid, user.gid) == 0 &&
           ::setresuid(user.uid, user.uid, user.uid) == 0;
}

// RLIMIT_AS counts the whole address space, including the mappings inherited from the parent, so
// the figure must leave room for those.
bool limitMemory(long bytes) {
    const rlimit limit{static_cast<rlim_t>(bytes), static_cast<rlim_t>(bytes)};
    return ::setrlimit(RLIMIT_AS, &limit) == 0;
}

bool imposeLimits(const ChildOptions& options) {
    if (options.fileSizeLimit && !limitFileSize(*options.fileSizeLimit)) {
        return false;
    }
    if (options.memoryLimit && !limitMemory(*options.memoryLimit)) {
        return false;
    }
    // An explicit identity wins: with both options set, asActingUser is not looked at.
    if (options.identity) {
        return becomeUser(*options.identity);
    }
    if (options.asActingUser) {
        const ActingUser user = actingUser();
        // The empty group list drops root's supplementary groups, which could otherwise still
        // grant access.
        if (user.dropsRoot && !becomeUser({user.uid, user.gid, {}})) {
            return false;
        }
    }
    return true;
}

long peakMemoryKb() {
    rusage usage{};
    return ::getrusage(RUSAGE_SELF, &usage) == 0 ? usage.ru_maxrss : 0;
}

// kind, the memory growth, the message and the problem, each ended by a NUL.
std::string encode(const ChildOutcome& outcome) {
    // The message and the problem must hold no NUL themselves: it would add a part, and decode
    // accepts exactly four.
    return std::to_string(static_cast<int>(outcome.kind)) + '\0' +
           std::to_string(outcome.memoryGrowthKb) + '\0' + outcome.message + '\0' +
           outcome.problem + '\0';
}

ChildOutcome decode(const std::string& report) {
    std::vector<std::string> parts;
    // Only text ended by a NUL becomes a part, so a report cut short yields fewer than four, while
    // an empty message or problem still counts as one.
    for (std::size_t begin = 0, end = 0; (end = report.find('\0', begin)) != std::string::npos;
         begin = end + 1) {
        parts.push_back(report.substr(begin, end - begin));
    }
    if (parts.size() != 4) {
        return {FileErrorKind::None, {}, "the child sent no complete report"};
    }
    // The memory growth is sent second but is the last member of ChildOutcome, hence the order 0,
    // 2, 3, 1.
    return {static_cast<FileErrorKind>(std::stoi(parts[0])), parts[2], parts[3],
            std::stol(parts[1])};
}

// What a child wrote to its pipe and how it ended, or why it could not run.
struct ChildEnd {
    std::string output;
    int exitCode = -1;
    std::string problem;
};

// Forks a child that imposes the options and then runs body with the write
// end of a pipe; body never returns.
ChildEnd forkChild(const ChildOptions& options, const std::function<void(int fd)>& body) {
    int fds[2];
    if (::pipe(fds) != 0) {
        return {{}, -1, std::string("pipe: ") + std::strerror(errno)};
    }
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return {{}, -1, std::string("fork: ") + std::strerror(errno)};
    }
    if (pid == 0) {
        ::close(fds[0]);
        if (!imposeLimits(options)) {
            ::_exit(kSetupFailed);
        }
        // An exception must not unwind into the test framework's copy in
        // the child, which would go on running the other tests.
        try {
            body(fds[1]);
        } catch (...) {
            ::_exit(kActionThrew);
        }
        ::_exit(kReportFailed);
    }
    ::close(fds[1]);
    // The parent's write end has to be closed by now, or this read would never see end of file.
    // Reading comes before waiting because a child with more output than the pipe holds blocks
    // until someone reads it.
    ChildEnd end{readAllBytes(fds[0]), -1, {}};
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFSIGNALED(status)) {
        end.problem = "the child died of signal " + std::to_string(WTERMSIG(status));
    } else if (WEXITSTATUS(status) == kSetupFailed) {
        end.problem = "the child could not impose its limits or change user";
    } else if (WEXITSTATUS(status) == kActionThrew) {
        end.problem = "the child's operation threw an exception";
    } else {
        // The codes for a failed report and a failed exec also pass through here; the callers
        // interpret them.
        end.exitCode = WEXITSTATUS(status);
    }
    return end;
}

} // namespace

bool limitFileSize(long bytes) {
    // Ignored, SIGXFSZ would kill the process; the write then fails with
    // EFBIG as on a full disk.
    rlimit limit{};
    if (::signal(SIGXFSZ, SIG_IGN) == SIG_ERR || ::getrlimit(RLIMIT_FSIZE, &limit) != 0) {
        return false;
    }
    // The hard limit keeps the value just read. The ignored signal survives an exec, so a program
    // started by runProgram gets EFBIG as well.
    limit.rlim_cur = static_cast<rlim_t>(bytes);
    return ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

ActingUser actingUser() {
    if (::geteuid() != 0) {
        return {::geteuid(), ::getegid(), false};
    }
    const passwd* nobody = ::getpwnam("nobody");
    const uid_t uid = nobody != nullptr ? nobody->pw_uid : 65534;
    const group* nogroup = ::getgrnam("nogroup");
    const gid_t gid =
        nogroup != nullptr ? nogroup->gr_gid : (nobody != nullptr ? nobody->pw_gid : 65534);
    return {uid, gid, true};
}

std::string leakCheckOffUnderTracer() {
    const char* options = std::getenv("ASAN_OPTIONS");
    // The setting goes last so that it overrides an earlier one: halt_on_error=1 becomes
    // ASAN_OPTIONS=halt_on_error=1:detect_leaks=0.
    return std::string("ASAN_OPTIONS=") + (options != nullptr ? options : "") + ":detect_leaks=0";
}

std::string strace() {
    return QStandardPaths::findExecutable(QStringLiteral("strace")).toStdString();
}

bool straceCanInject() {
    const std::string program = strace();
    if (program.empty()) {
        return false;
    }
    // strace passes on the exit code of the program it traces, so 0 means that it accepted the
    // injection and could trace.
    const ProgramRun probe = runProgram(
        {}, program, {"-f", "-qq", "-o", "/dev/null", "-e", "inject=fsync:error=EIO", "/bin/true"});
    return probe.problem.empty() && probe.exitCode == 0;
}

ChildOutcome outcomeOf(const FileError& error, std::string problem) {
    return {error.kind, error.message().toStdString(), std::move(problem)};
}

// The action works on the child's copy of memory, so changes it makes to captured variables are
// lost to the parent; only the returned outcome comes back.
ChildOutcome runInChild(const ChildOptions& options, const std::function<ChildOutcome()>& action) {
    const ChildEnd end = forkChild(options, [&action](int fd) {
        // A forked child starts with its parent's resident memory as its peak.
        const long peakBefore = peakMemoryKb();
        ChildOutcome outcome = action();
        // This replaces any growth the action filled in itself, and is 0 when the action stays
        // below the inherited peak.
        outcome.memoryGrowthKb = peakMemoryKb() - peakBefore;
        ::_exit(writeAllBytes(fd, encode(outcome)) ? 0 : kReportFailed);
    });
    if (!end.problem.empty()) {
        return {FileErrorKind::None, {}, end.problem};
    }
    if (end.exitCode != 0) {
        return {FileErrorKind::None, {}, "the child exited with " + std::to_string(end.exitCode)};
    }
    return decode(end.output);
}

ProgramRun runProgram(const ChildOptions& options, const std::string& program,
                      const std::vector<std::string>& arguments) {
    const ChildEnd end = forkChild(options, [&](int fd) {
        // The program's path doubles as argv[0]. The pointers borrow from strings that stay alive
        // in the child until exec replaces it.
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& argument : arguments) {
            argv.push_back(const_cast<char*>(argument.c_str()));
        }
        argv.push_back(nullptr);
        if (::dup2(fd, STDOUT_FILENO) >= 0 && ::dup2(fd, STDERR_FILENO) >= 0) {
            ::execv(program.c_str(), argv.data());
        }
        ::_exit(kExecFailed);
    });
    if (end.exitCode == kExecFailed) {
        return {-1, end.output, "cannot run " + program};
    }
    return {end.exitCode, end.output, end.problem};
}

} // namespace vantrel::test
