// Running the real vantrel-cli, or its commands in this process, the files
// they run on, and the checks of what they print and write.
#pragma once

#include "cli/output.h"
#include "model/fields.h"
#include "model/parameters.h"
#include "support/case_name.h"
#include "support/synthetic_exe.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#ifdef Q_OS_UNIX
#include "support/scratch_dir.h"
#else
#include <QTemporaryDir>
#endif

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <utility>
#include <vector>

namespace vantrel::test {

struct CliRun {
    int exitCode = -1;
    QString out;
    QString err;

    QStringList outLines() const;
    QStringList errLines() const;
};

// Standard output goes to stdoutFile when one is named.
CliRun runCli(const QStringList& arguments, const QString& stdoutFile = {});

// A console on two C++ streams: the commands run in this process.
class StreamConsole final : public cli::Console {
public:
    StreamConsole(std::ostream& out, std::ostream& err);

    // A failed output has no system error to name.
    QString lostOutputReason() override;

protected:
    void writeOutput(const QString& text) override;
    void flushOutput() override;
    void writeError(const QString& text) override;

private:
    std::ostream& m_out;
    std::ostream& m_err;
};

// What runCli gives, from vantrel-cli's commands run in this process as its
// main runs them; the output goes to out when one is given.
CliRun runInProcess(const QStringList& arguments, std::ostream* out = nullptr);

// The factory set with one change.
ParameterSet factoryWith(const std::function<void(ParameterSet&)>& change);
// The factory set with these weights in percent, which need not add up.
ParameterSet factoryWithWeights(double front, double rear);

// A front weight that gp3.exe cannot hold bit for bit: on its scale of 25
// (÷ 100 × 25) and back (÷ 25 × 100) it comes back as 55.50000000000001.
// Load keeps it, as 100 - (100 - 55.5) is 55.5 again.
inline constexpr double kFrontOffTheExesScale = 55.5;
// The factory set with that front weight, the rear weight 100 - front and
// this mass.
ParameterSet offTheExesScale(double mass);

// A factory gp3.exe whose weights do not add up to its scale of 25: front
// 11.5 (46 %), rear 13 (52 %).
SyntheticExe exeWithInconsistentWeights();

std::uint64_t bitsOf(double value);

// path as the messages name it: with backslashes on Windows.
QString nativePath(QString path);

// "made the safety copy <exe>.vantrel-original (...)", the first line of a
// write that makes it.
QString safetyCopyMadeLine(const QString& exe);
// The line of a set or apply that would change nothing in path.
QString nothingChangedLine(const QString& path);

// A synthetic gp3.exe holding the stored values of set.
SyntheticExe exeHolding(const ParameterSet& set);
// One holding the factory set with this mass and Max RPM.
SyntheticExe factoryExeWith(double mass, double maxRpm);

// The set a physics file holds, over an all-zero one.
ParameterSet decoded(const QByteArray& physicsFile);

// The factory set with values away from it, several with more bits than
// their 15-digit text form shows.
ParameterSet tunedSet();

class CliTest : public ::testing::Test {
public:
    QString path(const QString& name) const;
    QString writeExe(const QString& name, const SyntheticExe& exe) const;
    QString writeExe(const QString& name, const ParameterSet& set) const;
    // The first bytes of the full physics file of set (188: all of it).
    QString writePhysics(const QString& name, const ParameterSet& set, qint64 bytes = 188) const;

    // Runs vantrel-cli in a child process as the unprivileged user of the
    // reliability tests (see child_process.h), so that permission bits hold
    // even when the tests run as root. The folder's files are handed to that
    // user first, each keeping its mode. Standard output and standard error
    // come back together, in err. Without POSIX users: runCli.
    CliRun runCliAsActingUser(const QStringList& arguments) const;

#ifdef Q_OS_UNIX
    ScratchDir m_dir; // reachable by that user
#else
    QTemporaryDir m_dir;
#endif
};

// A run that must be refused, and the file its message must start with.
struct Refusal {
    QStringList arguments; // none: the case cannot be set up on this system
    QString namedFile;
};

struct RefusalCase {
    const char* name;
    std::function<Refusal(const CliTest&)> setup;
    std::vector<QString> reason;      // parts of the message, in this order
    bool needsPermissionBits = false; // run as the unprivileged user (runCliAsActingUser)
};

// A refusal as every command prints it: exit status 2, nothing on standard
// output, one line on standard error that starts "vantrel-cli: <namedFile>: "
// and holds the parts of the reason in their order.
void expectRefusal(const CliRun& run, const QString& namedFile, const std::vector<QString>& reason);

std::filesystem::perms permissionsOf(const QString& path);
void setPermissions(const QString& path, std::filesystem::perms perms);

// A file as a command may leave it: its bytes, permissions and time of its
// last change.
struct FileState {
    QByteArray bytes;
    std::filesystem::perms perms;
    std::filesystem::file_time_type modified;

    bool operator==(const FileState&) const = default;
};

// Its size and time, not every byte, when a test fails.
void PrintTo(const FileState& state, std::ostream* os);

// Every file of the folder by name.
std::map<QString, FileState> snapshot(const QString& folder);

// The bytes at the 29 offsets of the executable map, written out literally
// (literal_exe_map.h), offset by offset.
std::map<qint64, QByteArray> mappedBytes(const QByteArray& image);

// The bits of the double at a literal offset of an image.
std::uint64_t doubleBitsAt(const QByteArray& image, qint64 offset);

// Values expected at literal offsets of an image: the bits of doubles, and
// 32-bit integers.
using DoubleBits = std::vector<std::pair<qint64, std::uint64_t>>;
using Int32s = std::vector<std::pair<qint64, std::int32_t>>;

// Each value at its offset, naming the offset of one that differs.
void expectValuesAt(const QByteArray& image, const DoubleBits& doubles, const Int32s& ints);

} // namespace vantrel::test
