// A working folder whose name is not valid in the system's character
// encoding decodes to another folder's name: the look-alike beside it, with
// U+FFFD where the bad byte is. vantrel-cli and the editor started there are
// refused naming the folder, and never read or write a file of the
// look-alike (strace watches every path they hand to the system).
#include "cli_support.h"
#include "support/child_process.h"

#include "physfile/physfile.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace vantrel::test {
namespace {

namespace fs = std::filesystem;

// Not valid UTF-8; it decodes to U+FFFD, the look-alike's name.
const std::string kInexactFolder = "\xff";
const std::string kLookAlikeFolder = "\xef\xbf\xbd";
// The look-alike's name in any path of a log of strace -xx.
const std::string kLookAlikeTraced = "\\xef\\xbf\\xbd";
// Far too long for a physics file: never replaced by one.
constexpr qint64 kTooLongForPhysics = 70000;

bool writeRaw(const std::string& path, const QByteArray& data) {
    std::ofstream file(path, std::ios::binary);
    file.write(data.constData(), data.size());
    return file.good();
}

// Every file of the folder by its raw name, with its length and a digest
// of its bytes.
std::map<std::string, std::string> rawSnapshot(const std::string& folder) {
    std::map<std::string, std::string> entries;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        std::ifstream file(entry.path(), std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(file), {}};
        entries[entry.path().filename().native()] =
            std::to_string(bytes.size()) + " bytes, SHA-256 " +
            QCryptographicHash::hash(QByteArray::fromStdString(bytes), QCryptographicHash::Sha256)
                .toHex()
                .toStdString();
    }
    return entries;
}

// The lines of a trace that name the look-alike folder, the first few.
std::string linesReachingTheLookAlike(const std::string& trace) {
    constexpr int kShown = 5;
    std::istringstream lines(trace);
    std::string shown;
    int count = 0;
    for (std::string line; std::getline(lines, line) && count < kShown;) {
        if (line.find(kLookAlikeTraced) != std::string::npos) {
            shown += line + "\n";
            ++count;
        }
    }
    return shown;
}

ParameterSet setWithMass(double mass) {
    ParameterSet set = factorySet();
    set.chassis.m_mass = mass;
    return set;
}

// This process's working folder, for the life of the object.
class WorkingFolder {
public:
    explicit WorkingFolder(const std::string& path)
        : m_previous(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        m_entered = m_previous >= 0 && ::chdir(path.c_str()) == 0;
    }
    ~WorkingFolder() {
        if (m_previous >= 0) {
            static_cast<void>(::fchdir(m_previous));
            ::close(m_previous);
        }
    }
    WorkingFolder(const WorkingFolder&) = delete;
    WorkingFolder& operator=(const WorkingFolder&) = delete;
    bool entered() const { return m_entered; }

private:
    int m_previous;
    bool m_entered = false;
};

// An environment variable set for the life of the object.
class EnvironmentValue {
public:
    EnvironmentValue(const char* name, const QByteArray& value)
        : m_name(name)
        , m_wasSet(qEnvironmentVariableIsSet(name))
        , m_saved(qgetenv(name)) {
        qputenv(name, value);
    }
    ~EnvironmentValue() {
        if (m_wasSet) {
            qputenv(m_name, m_saved);
        } else {
            qunsetenv(m_name);
        }
    }
    EnvironmentValue(const EnvironmentValue&) = delete;
    EnvironmentValue& operator=(const EnvironmentValue&) = delete;

private:
    const char* m_name;
    bool m_wasSet;
    QByteArray m_saved;
};

struct TracedRun {
    ProgramRun run;
    std::string trace; // empty where strace cannot trace
};

// Both folders hold a game (gp3.exe with its safety copy) and a car.qvp;
// the inexact folder's car.qvp is far too long for a physics file, the
// look-alike's is one, so that a length judged on the wrong file shows.
class InexactWorkingFolder : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_base.isValid());
        ASSERT_TRUE(fs::create_directory(inexact()) && fs::create_directory(lookAlike()));
        ASSERT_TRUE(writeGame(inexact(), 611.25, QByteArray(kTooLongForPhysics, 'x')));
        ASSERT_TRUE(writeGame(lookAlike(), 622.5, encodePhysicsFile(setWithMass(633).records())));
    }

    // The folder's own removal reads the names decoded, and so cannot tell
    // the two apart.
    void TearDown() override {
        for (const std::string& folder : {inexact(), lookAlike()}) {
            fs::remove_all(folder);
        }
    }

    static bool writeGame(const std::string& folder, double mass, const QByteArray& car) {
        return writeRaw(folder + "/gp3.exe", exeHolding(setWithMass(mass)).bytes()) &&
               writeRaw(folder + "/gp3.exe.vantrel-original",
                        exeHolding(setWithMass(mass + 1)).bytes()) &&
               writeRaw(folder + "/car.qvp", car);
    }

    std::string base() const { return QFile::encodeName(m_base.path()).toStdString(); }
    std::string inexact() const { return base() + "/" + kInexactFolder; }
    std::string lookAlike() const { return base() + "/" + kLookAlikeFolder; }

    // The program run in folder, under strace where it can trace.
    TracedRun runIn(const std::string& folder, const std::string& program,
                    const std::vector<std::string>& arguments) const {
        const WorkingFolder working(folder);
        EXPECT_TRUE(working.entered()) << folder;
        if (!straceCanInject()) {
            return {runProgram({}, program, arguments), {}};
        }
        const std::string log = base() + "/strace.log";
        std::vector<std::string> traced{
            "-f", "-qq", "-xx", "-o", log, "-E", leakCheckOffUnderTracer(), program};
        traced.insert(traced.end(), arguments.begin(), arguments.end());
        TracedRun result{runProgram({}, strace(), traced), {}};
        result.trace = readAll(QFile::decodeName(log.c_str())).toStdString();
        return result;
    }

    QTemporaryDir m_base;
};

TEST_F(InexactWorkingFolder, EveryCommandIsRefusedNamingItAndTheLookAlikeIsNeverTouched) {
    const std::vector<std::vector<std::string>> commands{
        {"show", "gp3.exe"},
        {"show", "car.qvp", "--json"},
        {"export", "gp3.exe", "out.qvp"},
        {"export", "gp3.exe", "out.json", "--json"},
        {"apply", "car.qvp", "gp3.exe"},
        {"set", "gp3.exe", "mass=610"},
        {"set", "gp3.exe", "mass=610", "--dry-run"},
        {"set", "car.qvp", "mass=610"},
        {"defaults", "car.qvp"},
        {"diff", "gp3.exe", "car.qvp"},
        {"restore", "gp3.exe"},
        {"restore", "gp3.exe", "--dry-run"},
    };
    const auto inexactBefore = rawSnapshot(inexact());
    const auto lookAlikeBefore = rawSnapshot(lookAlike());
    for (const std::vector<std::string>& arguments : commands) {
        const std::string command = arguments.front() + " " + arguments[1];
        const TracedRun traced = runIn(inexact(), VANTREL_CLI_PATH, arguments);
        ASSERT_EQ(traced.run.problem, "") << command;
        EXPECT_EQ(traced.run.exitCode, 2) << command;
        EXPECT_EQ(traced.run.output,
                  "vantrel-cli: " + base() +
                      "/\\xff: the name of the working folder is not valid in the system's "
                      "character encoding and would reach the system as another folder's; "
                      "nothing was read or written\n")
            << command;
        EXPECT_EQ(linesReachingTheLookAlike(traced.trace), "") << command;
        EXPECT_EQ(rawSnapshot(inexact()), inexactBefore) << command;
        EXPECT_EQ(rawSnapshot(lookAlike()), lookAlikeBefore) << command;
    }
}

// The set-up is sound: in the look-alike folder, whose name is valid, the
// same names are that folder's own files.
TEST_F(InexactWorkingFolder, TheLookAlikeFolderItselfIsUsedAsUsual) {
    const TracedRun traced = runIn(lookAlike(), VANTREL_CLI_PATH, {"show", "gp3.exe", "--json"});
    ASSERT_EQ(traced.run.problem, "");
    EXPECT_EQ(traced.run.exitCode, 0) << traced.run.output;
    EXPECT_NE(traced.run.output.find("\"mass\": 622.5,"), std::string::npos) << traced.run.output;
}

#ifdef VANTREL_SCREENSHOTS_PATH
TEST_F(InexactWorkingFolder, TheEditorIsRefusedNamingItBeforeItReadsAnything) {
    // The editor's command line in its screenshot tool: an editor that went
    // on would import gp3.exe, take its screenshots and end, rather than
    // wait for its window to be closed.
    const QTemporaryDir shots;
    ASSERT_TRUE(shots.isValid());
    const EnvironmentValue platform("QT_QPA_PLATFORM", "offscreen");
    const EnvironmentValue screenshots("VANTREL_SCREENSHOT_DIR", QFile::encodeName(shots.path()));
    const auto inexactBefore = rawSnapshot(inexact());
    const auto lookAlikeBefore = rawSnapshot(lookAlike());
    // Without GAME_DIR, and with a relative one.
    for (const std::vector<std::string>& arguments :
         std::vector<std::vector<std::string>>{{}, {"."}}) {
        const std::string shown = arguments.empty() ? "no GAME_DIR" : "GAME_DIR " + arguments[0];
        const TracedRun traced = runIn(inexact(), VANTREL_SCREENSHOTS_PATH, arguments);
        ASSERT_EQ(traced.run.problem, "") << shown;
        EXPECT_EQ(traced.run.exitCode, 2) << shown;
        EXPECT_EQ(traced.run.output, "vantrel: the current directory '" + base() +
                                         "/\\xff': the name is not valid in the system's "
                                         "character encoding and would reach the system as "
                                         "another folder\n")
            << shown;
        EXPECT_EQ(linesReachingTheLookAlike(traced.trace), "") << shown;
        EXPECT_EQ(rawSnapshot(inexact()), inexactBefore) << shown;
        EXPECT_EQ(rawSnapshot(lookAlike()), lookAlikeBefore) << shown;
    }
}
#endif

} // namespace
} // namespace vantrel::test
