/*
 * Turns the program's arguments into the run of one command and its exit status. The first
 * argument decides: the tool's help or version, the word help, or a name looked up in the table of
 * commands. A found command has its options parsed, its operands counted and the working folder
 * checked before its own code runs. The same table serves the lookup, the suggestion for a
 * mistyped name and the list in the tool's help, so these cannot disagree. Raw argv bytes are
 * examined separately, as the decoded list no longer shows what was lost.
 */
#include "cli/commandline.h"

#include "buildinfo.h"
#include "cli/command.h"
#include "fileio/filenames.h"
#include "packfile/nearestname.h"

#include <QCommandLineParser>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace vantrel::cli {
namespace {

// The order here is the order in the tool's help. The size must grow with the list: a size larger
// than the number of entries leaves null pointers at the end, which the loops over the table would
// dereference.
const std::array<const Command*, 7>& commands() {
    static const std::array<const Command*, 7> table{
        &showCommand(), &exportCommand(),   &applyCommand(),   &setCommand(),
        &diffCommand(), &defaultsCommand(), &restoreCommand(),
    };
    return table;
}

QString seeHelp(const QString& about) {
    return QStringLiteral("(see %1 --help)").arg(about);
}

// An exact match, case included: "Show" is not found. Callers must handle the null pointer, and
// both answer it with refuseUnknownCommand.
const Command* commandNamed(const QString& name) {
    const auto& table = commands();
    const auto found = std::find_if(table.begin(), table.end(),
                                    [&name](const Command* c) { return c->name == name; });
    return found == table.end() ? nullptr : *found;
}

// "unknown command 'shwo'; did you mean show? (see vantrel-cli --help)"
int refuseUnknownCommand(Console& console, const QString& name) {
    // Owns the texts that the views below point into. The views are taken only after the loop,
    // because a growing vector moves its strings, and short ones take their characters with them.
    std::vector<std::string> names;
    for (const Command* command : commands()) {
        names.push_back(command->name.toStdString());
    }
    const std::vector<std::string_view> views(names.begin(), names.end());
    QString problem = QStringLiteral("unknown command '%1'").arg(name);
    // With no name near enough the message just goes without a suggestion. Only names in the table
    // are offered, so "help", which is not in it, is never suggested.
    if (const std::optional<std::string> meant = nearestName(name.toStdString(), views)) {
        problem += QStringLiteral("; did you mean %1?").arg(QString::fromStdString(*meant));
    }
    return usageError(console, problem + QLatin1Char(' ') + seeHelp(programName()));
}

// help, or help COMMAND: as --help, or as COMMAND --help.
int runHelp(Console& console, const QStringList& arguments) {
    // These arguments do not go through an option parser: "help --json" looks for a command called
    // "--json" and is refused as unknown.
    if (arguments.isEmpty()) {
        console.printLine(toolHelp().trimmed());
        return kExitOk;
    }
    if (arguments.size() > 1) {
        return usageError(console, QStringLiteral("help: expected [COMMAND], got %1 arguments %2")
                                       .arg(arguments.size())
                                       .arg(seeHelp(programName())));
    }
    const Command* command = commandNamed(arguments.constFirst());
    if (command == nullptr) {
        return refuseUnknownCommand(console, arguments.constFirst());
    }
    console.printLine(commandHelp(*command).trimmed());
    return kExitOk;
}

// The order of the checks shows in the answers. Parsing comes first, so an unknown option is
// refused even beside --help. Help comes before the operand count, so "apply --help" needs no
// operands, and before the check of the working folder, so it can be read from any folder.
int runCommand(Console& console, const Command& command, const QStringList& arguments) {
    QCommandLineParser parser;
    // Declared by hand and asked for below, and parse() is used rather than process(), which would
    // print by itself and end the program. This way all output goes through the console and the
    // status is returned.
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    parser.addOption(help);
    // Declared without a value name, so each is a plain flag and the argument after it stays an
    // operand.
    for (const QString& option : command.options) {
        parser.addOption(QCommandLineOption(option));
    }
    const QString about = programName() + QLatin1Char(' ') + command.name;
    // The parser takes the first element for the program's name and skips it. Without "about" in
    // front, the first operand would be lost.
    if (!parser.parse(QStringList{about} + arguments)) {
        QString problem = parser.errorText();
        // Drops the parser's full stop so that the hint in brackets can follow in the same
        // sentence.
        if (problem.endsWith(QLatin1Char('.'))) {
            problem.chop(1);
        }
        // The three texts go in with one call of arg(), which replaces them in a single pass.
        // Chained calls would also replace a "%2" or "%3" that the user typed and the parser
        // quoted in its message.
        return usageError(console,
                          QStringLiteral("%1: %2 %3").arg(command.name, problem, seeHelp(about)));
    }
    if (parser.isSet(help)) {
        console.printLine(commandHelp(command).trimmed());
        return kExitOk;
    }
    Invocation given{parser.positionalArguments(), {}};
    // With a repeating last operand the named ones are a minimum, otherwise the count must be
    // exact. "apply monza.json" gives 1 where IN and GP3EXE make 2, and is answered "apply:
    // expected IN GP3EXE, got 1 argument(s)". The commands index their operands on the strength of
    // this test.
    const bool operandsFit = lastOperandRepeats(command)
                                 ? given.operands.size() >= command.operands.size()
                                 : given.operands.size() == command.operands.size();
    if (!operandsFit) {
        return usageError(console, QStringLiteral("%1: expected %2, got %3 argument(s) %4")
                                       .arg(command.name, command.operands.join(QLatin1Char(' ')))
                                       .arg(given.operands.size())
                                       .arg(seeHelp(about)));
    }
    // Collected by walking the declared options, so the order is the declared one and a flag given
    // twice appears once.
    for (const QString& option : command.options) {
        if (parser.isSet(option)) {
            given.options.append(option);
        }
    }
    // Names are found from it, and the checks of links and lengths work on
    // the absolute paths made from it.
    if (const QByteArray folder = inexactWorkingFolder(); !folder.isEmpty()) {
        // Refuses whatever the operands are, absolute paths included, since they are not looked at
        // here.
        return refuse(console, escapedName(folder),
                      QStringLiteral("the name of the working folder is not valid in the "
                                     "system's character encoding and would reach the system "
                                     "as another folder's; nothing was read or written"));
    }
    return command.run(console, given);
}

} // namespace

// arg() binds to the first literal only, so a percent sign in the later parts stays as it is. For
// the same reason the examples at the end spell the program's name out instead of taking it from
// programName().
QString toolHelp() {
    QString text =
        QStringLiteral(
            "Usage: %1 COMMAND ARGUMENTS...\n"
            "       %1 COMMAND --help | %1 help [COMMAND]\n"
            "       %1 --help | --version\n\n"
            "The racing game Grand Prix 3 keeps 26 car-physics constants (engine power,\n"
            "mass, inertias, grip, weight distribution, ...) at fixed places inside its\n"
            "program file, gp3.exe. The Vantrel editor shows them on three pages\n"
            "(Chassis/General, Engine/Drivetrain, Tires), writes them back into\n"
            "gp3.exe, and keeps sets of them in physics files (.qvp) and packs of\n"
            "values (.json). vantrel-cli does the same file operations without a\n"
            "window, and writes byte for byte the files that the editor writes.\n\n")
            .arg(programName()) +
        fileKindsHelp() +
        QStringLiteral("\nThe first write into a game executable (by the editor, apply or set)\n"
                       "copies it first, beside itself, to its safety copy: for gp3.exe,\n"
                       "gp3.exe.vantrel-original. Later writes leave the copy alone; restore puts\n"
                       "it back. apply, set and restore take --dry-run: every check, the lines\n"
                       "of what would change, and nothing written.\n"
                       "\nBeside the 26 values, gp3.exe holds a second copy of the mass and two\n"
                       "rev values scaled from Max RPM, which every update writes and the game\n"
                       "keeps in step. A file where they disagree with the values they copy does\n"
                       "not look like the game's executable: it is very likely another program or\n"
                       "another version of the game, which writing at these offsets would damage.\n"
                       "apply, set and restore refuse it, naming what differs, unless --force is\n"
                       "given; show, export and diff read it with one warning line on standard\n"
                       "error.\n"
                       "\nCommands:\n");
    for (const Command* command : commands()) {
        text += QStringLiteral("  %1\n      %2\n").arg(synopsis(*command), command->summary);
    }
    return text + QStringLiteral(
                      "\nExit status: 0 on success (diff: nothing differs), 1 when diff finds\n"
                      "differences, 2 for a usage error or an input refused, 3 when a file was\n"
                      "written but something after the write failed: what the command prints\n"
                      "about it could not be printed (standard output full or closed), or its\n"
                      "folder could not be synced to the disk, so that after a power cut the\n"
                      "file may be as it was; a line on standard error says which. A refusal\n"
                      "prints one line on standard error naming the file and the reason, and\n"
                      "writes nothing; so does a file name that is not valid in the system's\n"
                      "character encoding, since it would reach the system as another name,\n"
                      "and so does every command run in a working folder whose name is not. A\n"
                      "file is replaced only once its new content is complete and on the disk,\n"
                      "and keeps its permissions.\n"
                      "\nExamples:\n"
                      "  vantrel-cli show gp3.exe\n"
                      "      list the values of the game in the current folder\n"
                      "  vantrel-cli set gp3.exe maxRpm=16000 --dry-run\n"
                      "      show what the change would write, and write nothing\n"
                      "  vantrel-cli set gp3.exe maxRpm=16000\n"
                      "      write it; the first write keeps gp3.exe.vantrel-original\n"
                      "  vantrel-cli export gp3.exe monza.json\n"
                      "      keep the game's values as a pack, to edit or to share\n"
                      "  vantrel-cli apply monza.json gp3.exe --dry-run\n"
                      "      show what the pack would change in gp3.exe\n"
                      "  vantrel-cli apply monza.json gp3.exe\n"
                      "      write the pack's values into gp3.exe\n"
                      "  vantrel-cli restore gp3.exe\n"
                      "      put the safety copy back, undoing every write since the first\n");
}

// The tool's own options count only as the first argument: "--help show" prints the tool's help
// and ignores the rest, while "show --help" reaches runCommand.
int runCommandLine(Console& console, const QStringList& arguments) {
    // value(0) gives an empty string for an empty list, where first() would not allow one. The
    // test for "no command given" below thus covers both no argument and an empty one.
    const QString first = arguments.value(0);
    if (first == QLatin1String("--help") || first == QLatin1String("-h")) {
        console.printLine(toolHelp().trimmed());
        return kExitOk;
    }
    if (first == QLatin1String("--version")) {
        // The macro is joined to the literal before it at compile time, so it must itself be a
        // string literal.
        console.printLine(programName() + QStringLiteral(" " VANTREL_VERSION));
        return kExitOk;
    }
    if (first.isEmpty()) {
        return usageError(console,
                          QStringLiteral("no command given %1").arg(seeHelp(programName())));
    }
    // Tested ahead of the table, so a command named "help" added there could not be reached.
    if (first == QLatin1String("help")) {
        return runHelp(console, arguments.mid(1));
    }
    const Command* command = commandNamed(first);
    if (command == nullptr) {
        return refuseUnknownCommand(console, first);
    }
    return runCommand(console, *command, arguments.mid(1));
}

// Every argument is tested, options and assignments too, because at this stage it is not known
// which ones are file names. The first bad one ends the search. argv[0] is skipped, and with no
// arguments the result is kExitOk.
int refuseInexactArguments(Console& console, int argc, const char* const* argv) {
    for (int i = 1; i < argc; ++i) {
        // Works on the bytes as the system passed them. Once decoded to a QString, a name with
        // invalid bytes has already changed and the difference could not be found.
        const QByteArray raw(argv[i]);
        if (!roundTripsExactly(raw)) {
            return refuse(console, escapedName(raw),
                          QStringLiteral("the name is not valid in the system's character "
                                         "encoding and would reach the system as another name; "
                                         "nothing was read or written"));
        }
    }
    return kExitOk;
}

} // namespace vantrel::cli
