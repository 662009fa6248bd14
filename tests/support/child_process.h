// Runs a file operation or a program in a forked child process, where a file-size limit
// or an unprivileged user can be imposed without touching the test process.
#pragma once

#include "fileio/fileio.h"

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vantrel::test {

// The user whose lack of permission the permission cases rely on: nobody
// when the tests run as root (root ignores permissions), otherwise the
// user running them.
struct ActingUser {
    uid_t uid;
    gid_t gid;
    bool dropsRoot; // the child leaves root for this user before it acts
};

ActingUser actingUser();

// Lowers this process's file-size limit (the soft one, so that it can be
// raised again) and ignores SIGXFSZ: a write beyond it fails with EFBIG.
bool limitFileSize(long bytes);

// A user as the system knows a process: ids need no entry in the user
// database, which lets root play several users at once.
struct Identity {
    uid_t uid;
    gid_t gid;
    std::vector<gid_t> groups; // supplementary
};

struct ChildOptions {
    bool asActingUser = false;
    std::optional<long> fileSizeLimit = std::nullopt; // bytes; writes beyond it fail with EFBIG
    std::optional<Identity> identity = std::nullopt;  // instead of the acting user (needs root)
    std::optional<long> memoryLimit = std::nullopt;   // bytes of address space
};

// What the child's operation reports, and anything it found wrong besides.
struct ChildOutcome {
    FileErrorKind kind = FileErrorKind::None;
    std::string message;
    std::string problem;     // empty when the child saw nothing wrong
    long memoryGrowthKb = 0; // how far the operation raised the child's peak resident memory
};

// The report that the child process sends back, or a description of how the
// child failed to report (crash, setup failure) in problem.
ChildOutcome runInChild(const ChildOptions& options, const std::function<ChildOutcome()>& action);

struct ProgramRun {
    int exitCode = -1;
    std::string output;  // standard output and standard error, interleaved
    std::string problem; // how the child failed to run the program, if it did
};

// Runs a program in a child process under the options.
ProgramRun runProgram(const ChildOptions& options, const std::string& program,
                      const std::vector<std::string>& arguments);

ChildOutcome outcomeOf(const FileError& error, std::string problem = {});

// For strace's -E: a sanitizer build's leak check traces the process
// itself, which a process that strace already traces cannot; the other
// checks stay.
std::string leakCheckOffUnderTracer();

// The path of strace, or empty when it is not installed.
std::string strace();

// Whether strace runs and may inject faults here (ptrace can be denied to
// the tests).
bool straceCanInject();

} // namespace vantrel::test
