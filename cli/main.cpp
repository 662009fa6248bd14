// vantrel-cli: the editor's file operations from the command line.
#include "cli/commands.h"
#include "cli/output.h"
#include "cli/storedvalues.h"
#include "cli/valuetext.h"
#include "fileio/filenames.h"
#include "model/fields.h"
#include "physfile/physfile.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QStringList>

#include <algorithm>
#include <array>
#include <csignal>
#include <functional>

namespace vantrel::cli {
namespace {

const QString kProgram = programName();

struct Command {
    QString name;
    QStringList operands; // as the synopsis names them
    QString summary;      // one line for the tool's help
    QString details;      // the command's help
    bool takesJson;
    std::function<int(const QStringList& operands, bool json)> run;
};

QString fieldLine(const FieldInfo& field) {
    QString line =
        QStringLiteral("  %1: %2, %3")
            .arg(QString::fromUtf8(fieldKey(field)), QString::fromStdString(displayName(field)),
                 QString::fromUtf8(pageInfo(field.page).title));
    if (field.range) {
        line += QStringLiteral("; %1").arg(QString::fromStdString(rangeText(*field.range)));
    }
    return line + QLatin1Char('\n');
}

QString fieldList() {
    QString list = QStringLiteral("Fields (key: label, page; the range the editor accepts):\n");
    for (FieldId id : kPhysicsFileFields) {
        list += fieldLine(fieldInfo(id));
    }
    list += QStringLiteral("Derived values (in \"derived\" with --json):\n");
    for (const DerivedInputs& derived : kDerivedInputs) {
        list += fieldLine(fieldInfo(derived.derived));
    }
    return list;
}

const QString kFileKinds =
    QStringLiteral("A file whose name ends in .qvp (any case) is a physics file: the editor's\n"
                   "own file of one set of the 26 values (188 bytes; older files of 92 or 156\n"
                   "bytes hold only the first 14 or 22 values). Any other file is taken for the\n"
                   "game executable, gp3.exe.\n");

// What export and defaults write over, so that neither a mistyped name nor a
// link ever overwrites a game executable.
const QString kOutputRules =
    QStringLiteral("OUT.qvp must end in .qvp, and so must the file it leads to when it is a\n"
                   "link; an existing file longer than %1 bytes, far too long for a physics\n"
                   "file, is never replaced. An existing OUT.qvp is replaced and keeps its\n"
                   "permissions; a link to it stays a link. When OUT.qvp has been written but\n"
                   "its folder cannot be synced to the disk, the exit status is 3.\n")
        .arg(kLongestReplacedPhysicsFile);

const std::array<Command, 5>& commands() {
    static const std::array<Command, 5> table{{
        {QStringLiteral("show"),
         {QStringLiteral("FILE")},
         QStringLiteral("list the 26 values that FILE holds"),
         QStringLiteral(
             "Lists the 26 stored values of FILE, page by page, each with the editor's\n"
             "label, its value as the editor shows it (15 significant digits) and its\n"
             "unit. From a game executable the values are shown as they are stored,\n"
             "only the weight distribution converted to percent (the editor's import\n"
             "would also set the rear weight to 100 minus the front weight; show does\n"
             "not). From a physics file the values are shown as stored; values that an\n"
             "older, shorter file lacks are shown as absent. The six derived values\n"
             "(actual powers, maximum torques, easy-edit grip and slip angle) follow,\n"
             "computed from the shown values as the editor computes them.\n\n"
             "Options:\n"
             "  --json      print one JSON object instead. Its keys are the field keys\n"
             "              below; an integer value is a JSON integer, a decimal value\n"
             "              the shortest number that reads back to the same double\n"
             "              (-0.0 for a negative zero), NaN and infinities the strings\n"
             "              \"nan\", \"inf\" and \"-inf\", an absent value null. The\n"
             "              object \"derived\" holds actualRacePower, actualQualyPower,\n"
             "              maxRaceTorque, maxQualyTorque, easyGrip and easySlipAngle\n"
             "              (null where a value they are computed from is absent).\n"
             "  -h, --help  show this help\n\n") +
             fieldList(),
         true,
         [](const QStringList& o, bool json) { return runShow(o[0], json); }},
        {QStringLiteral("export"),
         {QStringLiteral("GP3EXE"), QStringLiteral("OUT.qvp")},
         QStringLiteral("save the executable's values as a physics file"),
         QStringLiteral(
             "Writes OUT.qvp as the editor's Save writes it right after the editor has\n"
             "read GP3EXE, byte for byte: the values of GP3EXE with the editor's weight\n"
             "rule (rear weight := 100 - front weight, then front := 100 - rear), every\n"
             "other value with all its bits. Values outside the ranges that the editor\n"
             "accepts are copied as they are.\n\n") +
             kOutputRules,
         false,
         [](const QStringList& o, bool) { return runExport(o[0], o[1]); }},
        {QStringLiteral("apply"),
         {QStringLiteral("IN.qvp"), QStringLiteral("GP3EXE")},
         QStringLiteral("write a physics file's values into the executable"),
         QStringLiteral(
             "Writes the values of IN.qvp into GP3EXE as the editor does when it has\n"
             "read GP3EXE, loaded IN.qvp and run \"Update gp3.exe\", byte for byte: values that\n"
             "an older, shorter IN.qvp lacks keep those of GP3EXE; the weight rule\n"
             "applies (rear weight := 100 - front weight, then front := 100 - rear); the\n"
             "26 values, a second copy of the mass and two rev values scaled from Max\n"
             "RPM are written, and no other byte changes.\n\n"
             "Like the editor, apply refuses a set in which a value lies outside the\n"
             "range the editor accepts (see show --help), or is not a finite number; it\n"
             "names the first such value (page by page, derived values included) and\n"
             "writes nothing.\n\n"
             "Prints one line for each stored value that changes in GP3EXE:\n"
             "  key: old -> new\n"
             "When GP3EXE has been written but these lines cannot be printed (standard\n"
             "output full or closed), or its folder cannot be synced to the disk, the\n"
             "exit status is 3.\n"),
         false,
         [](const QStringList& o, bool) { return runApply(o[0], o[1]); }},
        {QStringLiteral("diff"),
         {QStringLiteral("A"), QStringLiteral("B")},
         QStringLiteral("compare the values of two files"),
         QStringLiteral("Compares the stored values of A and B, each a game executable or a\n"
                        "physics file, bit for bit, and prints one line for each value that\n"
                        "differs:\n"
                        "  key: A-value -> B-value\n"
                        "in the editor's text form (the keys are those of show --json; where both\n"
                        "texts read the same, the exact values follow in brackets). A value that\n"
                        "a shorter physics file lacks is \"absent\", and differs from any value.\n"
                        "Each file is compared as it is read, with no weight rule: a game\n"
                        "executable gives its weights converted to percent, a physics file its\n"
                        "values as stored. Exit status 0 when nothing differs, 1 when something\n"
                        "does.\n"),
         false,
         [](const QStringList& o, bool) { return runDiff(o[0], o[1]); }},
        {QStringLiteral("defaults"),
         {QStringLiteral("OUT.qvp")},
         QStringLiteral("write the factory values as a physics file"),
         QStringLiteral("Writes the editor's factory set of the 26 values to OUT.qvp, as the\n"
                        "editor's Defaults followed by Save writes it.\n\n") +
             kOutputRules,
         false,
         [](const QStringList& o, bool) { return runDefaults(o[0]); }},
    }};
    return table;
}

QString synopsis(const Command& command) {
    QString text = kProgram + QLatin1Char(' ') + command.name + QLatin1Char(' ') +
                   command.operands.join(QLatin1Char(' '));
    return command.takesJson ? text + QStringLiteral(" [--json]") : text;
}

QString toolHelp() {
    QString text =
        QStringLiteral(
            "Usage: %1 COMMAND ARGUMENTS...\n"
            "       %1 COMMAND --help\n"
            "       %1 --help | --version\n\n"
            "The racing game Grand Prix 3 keeps 26 car-physics constants (engine power,\n"
            "mass, inertias, grip, weight distribution, ...) at fixed places inside its\n"
            "program file, gp3.exe. The Vantrel editor shows them on three pages\n"
            "(Chassis/General, Engine/Drivetrain, Tires), writes them back into\n"
            "gp3.exe, and keeps sets of them in physics files (.qvp). vantrel-cli does\n"
            "the same file operations without a window, and writes byte for byte the\n"
            "files that the editor writes.\n\n")
            .arg(kProgram) +
        kFileKinds + QStringLiteral("\nCommands:\n");
    for (const Command& command : commands()) {
        text += QStringLiteral("  %1\n      %2\n").arg(synopsis(command), command.summary);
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
                      "character encoding, since it would reach the system as another name. A\n"
                      "file is replaced only once its new content is complete and on the disk,\n"
                      "and keeps its permissions.\n");
}

QString commandHelp(const Command& command) {
    return QStringLiteral("Usage: %1\n\n").arg(synopsis(command)) + command.details +
           QStringLiteral("\n") + kFileKinds;
}

QString seeHelp(const QString& about) {
    return QStringLiteral("(see %1 --help)").arg(about);
}

int runCommand(const Command& command, const QStringList& arguments) {
    QCommandLineParser parser;
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption json(QStringLiteral("json"));
    parser.addOption(help);
    if (command.takesJson) {
        parser.addOption(json);
    }
    const QString about = kProgram + QLatin1Char(' ') + command.name;
    if (!parser.parse(QStringList{about} + arguments)) {
        QString problem = parser.errorText();
        if (problem.endsWith(QLatin1Char('.'))) {
            problem.chop(1);
        }
        return usageError(QStringLiteral("%1: %2 %3").arg(command.name, problem, seeHelp(about)));
    }
    if (parser.isSet(help)) {
        printLine(commandHelp(command).trimmed());
        return kExitOk;
    }
    const QStringList operands = parser.positionalArguments();
    if (operands.size() != command.operands.size()) {
        return usageError(QStringLiteral("%1: expected %2, got %3 argument(s) %4")
                              .arg(command.name, command.operands.join(QLatin1Char(' ')))
                              .arg(operands.size())
                              .arg(seeHelp(about)));
    }
    return command.run(operands, command.takesJson && parser.isSet(json));
}

int run(const QStringList& arguments) {
    const QString first = arguments.value(1);
    if (first == QLatin1String("--help") || first == QLatin1String("-h")) {
        printLine(toolHelp().trimmed());
        return kExitOk;
    }
    if (first == QLatin1String("--version")) {
        printLine(kProgram + QStringLiteral(" " VANTREL_VERSION));
        return kExitOk;
    }
    if (first.isEmpty()) {
        return usageError(QStringLiteral("no command given %1").arg(seeHelp(kProgram)));
    }
    const auto& table = commands();
    const auto command = std::find_if(table.begin(), table.end(),
                                      [&first](const Command& c) { return c.name == first; });
    if (command == table.end()) {
        return usageError(QStringLiteral("unknown command '%1' %2").arg(first, seeHelp(kProgram)));
    }
    return runCommand(*command, arguments.mid(2));
}

// The arguments reach the system as decoded strings: one that does not
// decode to exactly its own bytes would name another file.
int refuseInexactArguments(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const QByteArray raw(argv[i]);
        if (!roundTripsExactly(raw)) {
            return refuse(escapedName(raw),
                          QStringLiteral("the name is not valid in the system's character "
                                         "encoding and would reach the system as another name; "
                                         "nothing was read or written"));
        }
    }
    return kExitOk;
}

} // namespace
} // namespace vantrel::cli

int main(int argc, char** argv) {
#ifdef SIGPIPE
    // A closed pipe is a failed write, reported like a full disk, rather than
    // an end without a word after a file was written.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    if (const int refused = vantrel::cli::refuseInexactArguments(argc, argv);
        refused != vantrel::cli::kExitOk) {
        return refused;
    }
    QCoreApplication app(argc, argv);
    return vantrel::cli::finishOutput(vantrel::cli::run(QCoreApplication::arguments()));
}
