// The command line itself: help, version and usage errors.
#include "cli_support.h"

#include "support/case_name.h"

namespace vantrel::test {
namespace {

using test::PrintTo;

// One command line with its expected answer. The exit code also picks the stream to look at, and
// expected is only a part of the text, so the wording around it may change freely.
struct UsageCase {
    const char* name;
    QStringList arguments;
    int exitCode;
    QString expected; // in stdout on success, in the single stderr line otherwise
};

// Needs no folder of its own: the fixture creates no files, and names such as gp3.exe or a.qvp are
// just words on the command line.
class UsageTest : public ::testing::TestWithParam<UsageCase> {};

// Checks both streams in each case: the one that carries the answer must hold the expected text,
// and the other must be empty, so that a script reading standard output never takes an error for a
// result.
TEST_P(UsageTest, AnswersOnTheRightStream) {
    const UsageCase& c = GetParam();
    const CliRun run = runCli(c.arguments);
    EXPECT_EQ(run.exitCode, c.exitCode);
    if (c.exitCode == 0) {
        EXPECT_TRUE(run.err.isEmpty());
        EXPECT_TRUE(run.out.contains(c.expected)) << run.out.toStdString();
    } else {
        EXPECT_TRUE(run.out.isEmpty());
        // Stops the case unless there is exactly one line, since front() below needs it.
        ASSERT_EQ(run.errLines().size(), 1) << run.err.toStdString();
        EXPECT_TRUE(run.errLines().front().startsWith(QStringLiteral("vantrel-cli: ")));
        EXPECT_TRUE(run.err.contains(c.expected)) << run.err.toStdString();
    }
}

// Status 0 cases look for one telling phrase of a help text, and status 2 cases for the reason of
// a refusal. "expotr" and "SHOW" are close enough to a command to get a suggestion, while
// "frobnicate" is not and gets the pointer to --help. "got 1" counts operands: export needs GP3EXE
// and OUT but is given only gp3.exe. The Version case holds the number literally, so it changes
// with each release. GoogleTest needs the generated case names to be unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cli, UsageTest,
    ::testing::Values(
        UsageCase{"Version", {"--version"}, 0, "vantrel-cli 1.02"},
        UsageCase{"ToolHelp", {"--help"}, 0, "vantrel-cli apply IN GP3EXE [--dry-run]"},
        UsageCase{
            "ToolHelpListsSet", {"--help"}, 0, "vantrel-cli set TARGET KEY=VALUE... [--dry-run]"},
        UsageCase{"ToolHelpListsRestore", {"--help"}, 0, "vantrel-cli restore GP3EXE [--dry-run]"},
        UsageCase{"ToolHelpNamesTheSafetyCopy", {"--help"}, 0, "gp3.exe.vantrel-original"},
        UsageCase{"ShowHelp", {"show", "--help"}, 0, "Usage: vantrel-cli show FILE [--json]"},
        UsageCase{"ShowHelpListsKeys", {"show", "-h"}, 0, "cogHeight: CoG Height, Chassis/General"},
        UsageCase{
            "ExportHelp", {"export", "--help"}, 0, "Usage: vantrel-cli export GP3EXE OUT [--json]"},
        UsageCase{"SetHelp", {"set", "--help"}, 0, "Usage: vantrel-cli set TARGET KEY=VALUE..."},
        UsageCase{"RestoreHelpSaysHowByHand",
                  {"restore", "--help"},
                  0,
                  "copying it back over GP3EXE by hand restores GP3EXE"},
        UsageCase{"ApplyHelpNamesTheDryRun", {"apply", "--help"}, 0, "--dry-run"},
        UsageCase{"DiffHelpNamesItsJson", {"diff", "--help"}, 0, "{\"differences\": [...]}"},
        UsageCase{"ToolHelpNamesTheStatusOfAnUnprintedReport", {"--help"}, 0, "3 when a file was"},
        UsageCase{"ApplyHelp", {"apply", "--help"}, 0, "key: old -> new"},
        UsageCase{"ApplyHelpNamesTheStatusOfAnUnprintedReport",
                  {"apply", "--help"},
                  0,
                  "exit status is 3"},
        UsageCase{"DiffHelp", {"diff", "--help"}, 0, "no weight rule"},
        UsageCase{"DefaultsHelp", {"defaults", "--help"}, 0, "Usage: vantrel-cli defaults OUT.qvp"},
        UsageCase{"NoCommand", {}, 2, "no command"},
        UsageCase{"UnknownCommand",
                  {"frobnicate", "gp3.exe"},
                  2,
                  "unknown command 'frobnicate' (see vantrel-cli --help)"},
        UsageCase{"MistypedCommand",
                  {"expotr", "gp3.exe", "a.qvp"},
                  2,
                  "unknown command 'expotr'; did you mean export?"},
        UsageCase{"CommandInAnotherCase", {"SHOW", "a.qvp"}, 2, "did you mean show?"},
        UsageCase{"HelpCommand", {"help"}, 0, "vantrel-cli apply IN GP3EXE [--dry-run]"},
        UsageCase{"HelpOfACommand", {"help", "show"}, 0, "Usage: vantrel-cli show FILE [--json]"},
        UsageCase{"HelpOfAMistypedCommand",
                  {"help", "shwo"},
                  2,
                  "unknown command 'shwo'; did you mean show?"},
        UsageCase{"HelpOfTwoCommands", {"help", "show", "set"}, 2, "help: expected [COMMAND]"},
        UsageCase{"MissingOperand", {"export", "gp3.exe"}, 2, "expected GP3EXE OUT, got 1"},
        UsageCase{"ExtraOperand", {"show", "a.qvp", "b.qvp"}, 2, "expected FILE"},
        UsageCase{"SetWithoutAValue", {"set", "gp3.exe"}, 2, "expected TARGET KEY=VALUE..., got 1"},
        UsageCase{"UnknownOption", {"show", "--xml", "a.qvp"}, 2, "xml"},
        UsageCase{"NoJsonForDefaults", {"defaults", "--json", "a.qvp"}, 2, "json"},
        UsageCase{"NoDryRunForExport", {"export", "--dry-run", "gp3.exe", "a.qvp"}, 2, "dry-run"}),
    CaseName());

// help [COMMAND] answers exactly as --help does.
TEST(CliHelp, HelpCommandPrintsWhatTheHelpOptionPrints) {
    // Two runs that both print nothing would compare equal here; the ToolHelp and HelpCommand
    // cases above check that each really prints the help.
    const CliRun tool = runCli({QStringLiteral("--help")});
    EXPECT_EQ(runCli({QStringLiteral("help")}).out, tool.out);
    // The commands are listed by hand, so a new one is compared only once it is added here.
    for (const char* command : {"show", "export", "apply", "set", "diff", "defaults", "restore"}) {
        const CliRun option = runCli({QString::fromLatin1(command), QStringLiteral("--help")});
        const CliRun help = runCli({QStringLiteral("help"), QString::fromLatin1(command)});
        // Without this check a command refused in both forms would pass, as two empty outputs are
        // equal.
        EXPECT_EQ(help.exitCode, 0) << command;
        EXPECT_EQ(help.out, option.out) << command;
    }
}

} // namespace
} // namespace vantrel::test
