// set TARGET KEY=VALUE...: values typed as on the editor's pages, written
// into a game executable as its update writes them, or into a physics file
// as its Save writes it.
#include "cli/changelines.h"
#include "cli/command.h"
#include "cli/exeupdate.h"
#include "cli/valuechecks.h"
#include "gamefile/gameexe.h"
#include "model/derived.h"
#include "model/textform.h"
#include "packfile/jsonpack.h"
#include "packfile/nearestname.h"
#include "packfile/storedvalues.h"
#include "packfile/valuetext.h"
#include "physfile/physfile.h"

#include <optional>
#include <string>
#include <variant>

namespace vantrel::cli {
namespace {

// The type of the field picks both the parser and the kind of number stored in the Value: an int
// for Int32, a double for anything else. Code that later takes the value out by type, as
// weightPairProblem does, relies on this. An empty result means only that the text is no such
// number; the range is checked by the caller.
std::optional<Value> parsedValue(const FieldInfo& field, const std::string& text) {
    if (field.type == ValueType::Int32) {
        if (const auto i = parseInt32(text)) {
            return *i;
        }
        return std::nullopt;
    }
    if (const auto d = parseDouble(text)) {
        return *d;
    }
    return std::nullopt;
}

// Stores one KEY=VALUE into given; empty when it is taken, otherwise why not.
QString readAssignment(const QString& argument, StoredValues& given) {
    // Splits at the first '=', so a second one belongs to the value: "ab=5=6" has the key "ab" and
    // the text "5=6", which then has to get past the number parser.
    const qsizetype equals = argument.indexOf(QLatin1Char('='));
    // Covers two cases at once: -1, no '=' at all, and 0, an '=' with no key before it, as in
    // "=5".
    if (equals <= 0) {
        return QStringLiteral("'%1' is not KEY=VALUE").arg(shownText(argument));
    }
    const QString key = argument.left(equals);
    // For "ab=5" equals is 2: left(2) gives "ab" and mid(3) gives "5". With nothing after the '='
    // the text is empty and goes on to the parser like any other.
    const QString text = argument.mid(equals + 1);
    const FieldInfo* field = fieldWithKey(key.toStdString());
    if (field == nullptr) {
        // A near key is only named in the refusal, never used in place of the one typed, so a slip
        // in a key cannot change another value.
        if (const std::optional<std::string> meant = nearestKey(key.toStdString())) {
            return QStringLiteral("'%1' is no key of a value; did you mean %2?")
                .arg(shownText(key), QString::fromStdString(*meant));
        }
        return QStringLiteral("'%1' is no key of a value (show --help lists them)")
            .arg(shownText(key));
    }
    // Derived fields have keys too, so the lookup finds them, and they have to be turned away
    // here. From this point the key can be shown without shownText, since it is known to match the
    // key of a field.
    if (!field->stored) {
        return QStringLiteral("'%1' is a derived value (%2), never written")
            .arg(key, computedFromText(*field));
    }
    // given collects the values over all arguments, so this sees a repeat wherever it stands on
    // the command line. Without it the later of two values would silently win.
    if (given.has(field->id)) {
        return QStringLiteral("'%1' is given twice").arg(key);
    }
    const std::optional<Value> value = parsedValue(*field, text.toStdString());
    if (!value) {
        // Names the whole argument first and then the part that failed: "ab=x" for an integer
        // field reads "ab=x: 'x' is not an integer".
        return QStringLiteral("%1: '%2' is not %3")
            .arg(shownText(argument), shownText(text),
                 field->type == ValueType::Int32 ? QStringLiteral("an integer")
                                                 : QStringLiteral("a number"));
    }
    // Judges the value by itself, against its own field. What it does together with the other
    // values of the target is judged later, by storeAndCheck.
    if (!acceptsValue(*field, *value)) {
        return refusedValueText(*field, *value);
    }
    // The only line that changes given, reached after every check has passed, so a refused
    // argument leaves the values collected so far as they were.
    given.store(*field, *value);
    return {};
}

// Both weights typed: the front is taken as typed and the rear becomes
// 100 - front, as the front weight field makes it, which keeps the rear
// typed only when the two add up to 100; any other pair is refused rather
// than one of them dropped.
QString weightPairProblem(const StoredValues& given) {
    const FieldInfo& front = fieldInfo(FieldId::frontWeight);
    const FieldInfo& rear = fieldInfo(FieldId::rearWeight);
    // With one weight or none there is nothing to contradict: the missing one follows from the one
    // typed.
    if (!given.has(front.id) || !given.has(rear.id)) {
        return {};
    }
    // Reading through the optional is allowed because has was true for both just above. std::get
    // throws if the value is not a double, so this depends on both weights staying decimal fields,
    // for which parsedValue stores a double.
    const double frontValue = std::get<double>(*given.value(front));
    const double rearValue = std::get<double>(*given.value(rear));
    const double sum = frontValue + rearValue;
    // Compared exactly, with no tolerance, on the sum as a double holds it. Weights of 55.5 and
    // 44.5 give 100 and pass; 55 and 44 give 99 and are refused, with both keys and the sum in the
    // message.
    if (sum == kPercent) {
        return {};
    }
    const auto text = [](double value) { return QString::fromStdString(editorText(value)); };
    const auto key = [](const FieldInfo& field) { return QString::fromUtf8(fieldKey(field)); };
    return QStringLiteral("%1=%2 and %3=%4 add up to %5, not 100; give one of them (the other "
                          "becomes 100 minus it) or two that add up to 100")
        .arg(key(front), text(frontValue), key(rear), text(rearValue), text(sum));
}

QString keptNote(const QString& target) {
    return QStringLiteral("as %1 holds it").arg(shownPath(target));
}

// importGameExe fills before, set and read. Only set is changed afterwards, by the typed values;
// before and read go on to writeGameExe as the import left them, so the old values are still at
// hand once the new ones are in set.
int setInGameExe(Console& console, const QString& exePath, const StoredValues& given, bool dryRun,
                 bool force) {
    // The editor's start-up import, the values typed, then its update.
    StoredValues before;
    ParameterSet set;
    ExeReading read;
    // Has to come before the typed values are stored: set must first hold what the executable
    // holds, or the fields nobody typed would be written with something else. force matters only
    // in this step and is not passed on to the write.
    if (int refused = importGameExe(console, exePath, force, before, set, read);
        refused != kExitOk) {
        return refused;
    }
    // Puts the typed values over the imported ones and checks the outcome. An empty text means no
    // problem. It works on the records in memory, so a refusal here leaves the executable
    // untouched.
    if (const QString problem = storeAndCheck(given, set.records(), keptNote(exePath), exePath);
        !problem.isEmpty()) {
        return refuse(console, exePath, problem);
    }
    // The dry run is left to writeGameExe, which gets the flag and whose status is returned
    // unchanged.
    return writeGameExe(console, exePath, before, set.records(), read, dryRun);
}

int setInPhysicsFile(Console& console, const QString& path, const StoredValues& given,
                     bool dryRun) {
    // file keeps the values as read until the end: they are the old side of the comparison and of
    // the printed lines. Changes go into a copy, set.
    StoredValues file;
    FileStamp readAs;
    // The stamp filled in by this read is handed to the save at the end as readAs, which ties that
    // write to the file as it was when its values were read.
    if (FileError error = readPhysicsFileValues(path, file, &readAs); !error.ok()) {
        // Only a missing file gets a text of its own, because set can name the commands that would
        // make one. Any other failure is shown with the reason the read gave.
        if (error.kind == FileErrorKind::NotFound) {
            return refuse(console, path,
                          QStringLiteral("no such file; set changes an existing physics file "
                                         "(defaults or export writes a new one), and nothing "
                                         "was written"));
        }
        return refuse(console, error);
    }
    // Must stand before the save, which writes the whole layout: with 20 of the 26 values present,
    // the other six would be written without ever having been read or typed.
    if (file.presentCount() < kStoredFieldCount) {
        return refuse(console, path,
                      QStringLiteral("a physics file of a shorter layout, holding %1 of the %2 "
                                     "values; set writes all %2 and would have to invent the "
                                     "others, so nothing was written")
                          .arg(file.presentCount())
                          .arg(kStoredFieldCount));
    }
    // The save's own steps up to its first write, first: a file it would
    // refuse (a link to a file that is no physics file) is named as such,
    // not by the values it holds.
    if (FileError refused = SavePhysicsFile(path, file.values.records(), {.dryRun = true});
        !refused.ok()) {
        return refuse(console, refused);
    }
    // The editor's Load, the values typed, then its Save.
    ParameterSet set = file.values;
    // Runs before the typed values are stored, as the editor loads before anyone types. By the
    // weight rule in the help, a file holding 55 and 44 loads as 55 and 45, so a run can change a
    // weight that was not on the command line; the comparison with file below then counts it as a
    // change.
    refreshDerivedInRecords(set.records());
    if (const QString problem = storeAndCheck(given, set.records(), keptNote(path), path);
        !problem.isEmpty()) {
        return refuse(console, path, problem);
    }
    const StoredValues after = StoredValues::whole(set);
    // Compares with the values as read, not as loaded, so a weight rebuilt by the load is seen.
    // With no difference the function returns before the save, which leaves the file and its times
    // alone.
    if (differingFields(file, after).empty()) {
        return reportUnchanged(console, path, dryRun);
    }
    // A dry run goes through the same call with the same stamp, so that it meets the refusals of a
    // real save and not a separate set of checks.
    const FileError error =
        SavePhysicsFile(path, set.records(), {.dryRun = dryRun, .readAs = &readAs});
    // Here any error is a refusal. Nothing has been written, so the question leftWritten answers,
    // whether the new content is in place despite the error, does not arise.
    if (dryRun) {
        if (!error.ok()) {
            return refuse(console, error);
        }
        printDifferences(console, file, after);
        console.printLine(QLatin1String(kDryRunLine));
        return kExitOk;
    }
    // Refuses only when the new content is not in place; an error that came after the write is
    // passed to finishWritten below, once the changes have been printed.
    if (!leftWritten(error)) {
        return refuse(console, error);
    }
    printDifferences(console, file, after);
    return finishWritten(console, path, error);
}

} // namespace

// Reads all the arguments before the target is opened, so a mistake in any of them is reported
// without touching the file. The kind is settled first, because it decides whether set can work on
// the target at all and which of the two functions does so.
int runSet(Console& console, const QString& target, const QStringList& assignments, bool dryRun,
           bool force) {
    const FileKind kind = fileKindOf(target);
    if (kind == FileKind::Json) {
        return refuse(console, target,
                      QStringLiteral("the name ends in %1, so it is a pack of values; set "
                                     "changes a game executable or a physics file, and a pack "
                                     "is text to edit")
                          .arg(QLatin1String(kJsonExtension)));
    }
    StoredValues given;
    // Stops at the first argument with a problem and reports that one only. The values taken
    // before it are dropped with given, so a command line is applied as a whole or not at all.
    for (const QString& argument : assignments) {
        if (const QString problem = readAssignment(argument, given); !problem.isEmpty()) {
            return refuse(console, target, problem + QStringLiteral("; nothing was written"));
        }
    }
    // Waits until every argument is read, since the two weights may come in either order with
    // other keys between them.
    if (const QString problem = weightPairProblem(given); !problem.isEmpty()) {
        return refuse(console, target, problem + QStringLiteral("; nothing was written"));
    }
    // Packs were turned away above, so whatever is not an executable is handled as a physics file.
    // force is passed only for an executable, the one kind of target it applies to.
    return kind == FileKind::GameExe ? setInGameExe(console, target, given, dryRun, force)
                                     : setInPhysicsFile(console, target, given, dryRun);
}

// Built once, on the first call, and kept for the life of the program; callers may hold on to the
// reference.
const Command& setCommand() {
    static const Command command{
        QStringLiteral("set"),
        {QStringLiteral("TARGET"), QStringLiteral("KEY=VALUE...")},
        {QStringLiteral("dry-run"), QStringLiteral("force")},
        QStringLiteral("change single values of an executable or a physics file"),
        QStringLiteral(
            "TARGET is a game executable or a physics file (TARGET.qvp). Each KEY is the\n"
            "key of a stored value, as show --json and show --help name it, and VALUE\n"
            "its text as it is typed on the editor's pages: an integer field takes an\n"
            "optional sign and digits, a decimal field a decimal number with an optional\n"
            "exponent and a point in every locale. Blanks and tabs around the number\n"
            "are ignored; any other character, a line end included, is refused. Each\n"
            "value must lie within the range the editor accepts (see show --help).\n\n"
            "A game executable is changed as the editor changes it when it has read it,\n"
            "the values have been typed and \"Update gp3.exe\" has run: a front weight\n"
            "given sets the rear weight to 100 - front and is written as given, as the\n"
            "front weight field does; a rear weight given without it sets the front\n"
            "to 100 - rear, as the rear weight field does. The 29 values are written\n"
            "at once, and the safety copy is made before the first write, as by\n"
            "apply; one that does not look like the game's executable is refused as\n"
            "apply refuses it. The file is written as it is when set runs: bytes\n"
            "another program wrote outside the 29 values stay. A physics file is\n"
            "changed as the editor's Load, the typing and Save change it: all 188\n"
            "bytes are written at once, the weights typed by the same rule (the Load\n"
            "rebuilds those of the file first: rear := 100 - front, then front :=\n"
            "100 - rear). It must exist and hold all 26 values (an older, shorter one\n"
            "is refused rather than completed with invented values; defaults or\n"
            "export writes a new one).\n\n"
            "Both weights given are taken only when they add up to 100 (the front as\n"
            "given, the rear as 100 - front); any other pair is refused, naming both\n"
            "keys, rather than one of them dropped.\n\n"
            "An unknown key, the key of a derived value, a key given twice, an\n"
            "argument that is not KEY=VALUE, a value that does not parse or lies\n"
            "outside its range, and a set the editor would refuse as apply refuses one\n"
            "(derived values included) are refused naming the key; nothing is written.\n"
            "A refusal writes a tab, a line end or another control character in a key or\n"
            "a value as \\t, \\n, \\r, \\xHH or \\uHHHH, and a backslash as \\\\.\n\n"
            "Prints one line for each stored value that changes in TARGET, as apply\n"
            "does:\n"
            "  key: old -> new\n"
            "When no byte of TARGET would change, it is left as it was (not\n"
            "rewritten, its times unchanged, no safety copy made) and set prints\n"
            "  nothing changed: TARGET already holds these values and was left as it is\n"
            "When TARGET has been written but these lines cannot be printed, or its\n"
            "folder cannot be synced to the disk, the exit status is 3.\n\n"
            "Options:\n"
            "  --dry-run   make every check and print the lines, then \"dry run: nothing\n"
            "              was written\", and write nothing, not even the safety copy,\n"
            "              and sync nothing to the disk\n"
            "  --force     write into a game executable that does not look like the\n"
            "              game's, as apply --force does\n"
            "  -h, --help  show this help\n"),
        [](Console& console, const Invocation& given) {
            // The first operand is the target and mid(1) is everything after it, in the order
            // typed. The target must be present, as operands[0] is taken without a check.
            return runSet(console, given.operands[0], given.operands.mid(1),
                          given.has(QStringLiteral("dry-run")), given.has(QStringLiteral("force")));
        }};
    return command;
}

} // namespace vantrel::cli
