// File names on the command line reach the system byte for byte, or are
// refused naming them: a name that is not valid in the system's character
// encoding must never name the other file that it decodes to.
#include "cli_support.h"
#include "support/child_process.h"

#include "physfile/physfile.h"

#include <QFile>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace vantrel::test {
namespace {

namespace fs = std::filesystem;

// Not valid UTF-8: Latin-1 "été.qvp".
const std::string kInexactName = "\xe9t\xe9.qvp";
// Valid UTF-8, and what the name above decodes to: U+FFFD for each bad byte.
const std::string kLookAlikeName = "\xef\xbf\xbdt\xef\xbf\xbd.qvp";
// How the refusal writes the first name.
const std::string kInexactShown = "\\xe9t\\xe9.qvp";

bool writeRaw(const std::string& path, const QByteArray& data) {
    std::ofstream file(path, std::ios::binary);
    file.write(data.constData(), data.size());
    return file.good();
}

// Every entry of the folder by its raw name, with its bytes.
std::map<std::string, QByteArray> rawSnapshot(const std::string& folder) {
    std::map<std::string, QByteArray> entries;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        std::ifstream file(entry.path(), std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(file), {}};
        entries[entry.path().filename().native()] = QByteArray::fromStdString(bytes);
    }
    return entries;
}

class InexactNames : public CliTest {
protected:
    void SetUp() override {
        ParameterSet inexact = factorySet();
        inexact.chassis.m_mass = 611.25;
        ParameterSet lookAlike = factorySet();
        lookAlike.chassis.m_mass = 622.5;
        ASSERT_TRUE(writeRaw(raw(kInexactName), encodePhysicsFile(inexact.records())));
        ASSERT_TRUE(writeRaw(raw(kLookAlikeName), encodePhysicsFile(lookAlike.records())));
        writeExe(QStringLiteral("gp3.exe"), tunedSet());
    }

    // The folder's own removal reads the names decoded, so that it cannot
    // tell the two apart.
    void TearDown() override {
        for (const fs::directory_entry& entry : fs::directory_iterator(folder())) {
            fs::remove_all(entry.path());
        }
    }

    std::string folder() const { return QFile::encodeName(m_dir.path()).toStdString(); }
    std::string raw(const std::string& name) const { return folder() + "/" + name; }
};

TEST_F(InexactNames, AreRefusedNamingThemAndNoFileIsReadOrWritten) {
    const std::string inexact = raw(kInexactName);
    const std::string lookAlike = raw(kLookAlikeName);
    const std::string exe = raw("gp3.exe");
    const std::vector<std::vector<std::string>> commands{
        {"show", inexact},
        {"show", inexact, "--json"},
        {"export", exe, inexact},
        {"apply", inexact, exe},
        {"defaults", inexact},
        {"diff", inexact, lookAlike},
        {"diff", lookAlike, inexact},
    };
    const auto before = rawSnapshot(folder());
    for (const std::vector<std::string>& arguments : commands) {
        const std::string command = arguments.front();
        const ProgramRun run = runProgram({}, VANTREL_CLI_PATH, arguments);
        ASSERT_EQ(run.problem, "") << command;
        EXPECT_EQ(run.exitCode, 2) << command << ": " << run.output;
        EXPECT_EQ(run.output, "vantrel-cli: " + folder() + "/" + kInexactShown +
                                  ": the name is not valid in the system's character encoding "
                                  "and would reach the system as another name; nothing was "
                                  "read or written\n")
            << command;
        EXPECT_EQ(rawSnapshot(folder()), before) << command;
    }
}

TEST_F(InexactNames, TheLookAlikeNameIsItselfReadExactly) {
    const ProgramRun run =
        runProgram({}, VANTREL_CLI_PATH, {"show", raw(kLookAlikeName), "--json"});
    ASSERT_EQ(run.problem, "");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("\"mass\": 622.5,"), std::string::npos) << run.output;
}

#ifdef VANTREL_EDITOR_PATH
TEST_F(InexactNames, AsTheEditorsGameDirAreRefusedBeforeAnyWindow) {
    // The look-alike folder is a game folder the editor would start in.
    ASSERT_TRUE(fs::create_directory(raw("\xef\xbf\xbdt\xef\xbf\xbd")));
    ASSERT_TRUE(fs::create_directory(raw("\xe9t\xe9")));
    ASSERT_TRUE(exeHolding(factorySet())
                    .writeTo(QFile::decodeName(raw("\xef\xbf\xbdt\xef\xbf\xbd/gp3.exe").c_str())));
    // Were the name not checked first, the editor would fail to find this
    // display and abort instead of waiting for a window to be closed.
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    qputenv("QT_QPA_PLATFORM", "no-such-display");
    const ProgramRun run = runProgram({}, VANTREL_EDITOR_PATH, {raw("\xe9t\xe9")});
    qputenv("QT_QPA_PLATFORM", platform);
    ASSERT_EQ(run.problem, "");
    EXPECT_EQ(run.exitCode, 2) << run.output;
    EXPECT_EQ(run.output, "vantrel: '" + folder() +
                              "/\\xe9t\\xe9': the name is not valid in the system's character "
                              "encoding and would reach the system as another folder\n");
}
#endif

} // namespace
} // namespace vantrel::test
