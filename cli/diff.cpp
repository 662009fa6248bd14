// diff A B [--json]: the stored values of two files compared bit for bit.
#include "cli/changelines.h"
#include "cli/command.h"
#include "cli/fingerprintcheck.h"
#include "packfile/storedvalues.h"
#include "packfile/valuetext.h"

#include <string>
#include <vector>

namespace vantrel::cli {
namespace {

// {"differences": [{"key": ..., "a": ..., "b": ...}, ...]}, one difference
// a line, the values as show --json writes them.
std::string differencesJson(const StoredValues& a, const StoredValues& b,
                            const std::vector<const FieldInfo*>& fields) {
    // An empty list gets its own text, with both brackets on one line; the form below would put
    // the closing bracket on a line of its own.
    if (fields.empty()) {
        return "{\n  \"differences\": []\n}";
    }
    std::string text = "{\n  \"differences\": [\n";
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const FieldInfo& field = *fields[i];
        text += "    {\"key\": \"" + std::string(fieldKey(field)) +
                "\", \"a\": " + jsonValue(a.value(field)) +
                ", \"b\": " + jsonValue(b.value(field)) + "}";
        // JSON allows no comma after the last element. With three fields, i = 0 and i = 1 end in a
        // comma and i = 2 in a bare line end.
        text += i + 1 < fields.size() ? ",\n" : "\n";
    }
    // The text stops without a line end because printLine adds it.
    return text + "  ]\n}";
}

} // namespace

int runDiff(Console& console, const QString& pathA, const QString& pathB, bool json) {
    StoredValues a;
    StoredValues b;
    ExeFingerprint fingerprintA;
    ExeFingerprint fingerprintB;
    // A is read first, so when neither file can be read the refusal is about A. Either refusal
    // returns before a difference is printed.
    if (FileError error = readStoredValues(pathA, a, &fingerprintA); !error.ok()) {
        return refuse(console, error);
    }
    if (FileError error = readStoredValues(pathB, b, &fingerprintB); !error.ok()) {
        return refuse(console, error);
    }
    // The warnings wait until both files have been read, so a refusal of B is not preceded by a
    // warning about A.
    warnIfUnlikeTheGame(console, pathA, fingerprintA);
    warnIfUnlikeTheGame(console, pathB, fingerprintB);
    // This list feeds the JSON form and decides the exit status for both forms. The text form is
    // given the two sets of values again, and the result of printDifferences is not needed here.
    const std::vector<const FieldInfo*> fields = differingFields(a, b);
    if (json) {
        console.printLine(differencesJson(a, b, fields));
    } else {
        printDifferences(console, a, b);
    }
    // The status follows the stored bits, not the printed texts: two values that read the same but
    // differ in their last bit still give kExitDifferent.
    return fields.empty() ? kExitOk : kExitDifferent;
}

const Command& diffCommand() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid for the callers.
    static const Command command{
        QStringLiteral("diff"),
        {QStringLiteral("A"), QStringLiteral("B")},
        {QStringLiteral("json")},
        QStringLiteral("compare the values of two files"),
        QStringLiteral(
            "Compares the stored values of A and B, each a game executable, a\n"
            "physics file or a pack of values, bit for bit, and prints one line for\n"
            "each value that differs:\n"
            "  key: A-value -> B-value\n"
            "in the editor's text form (the keys are those of show --json; where both\n"
            "texts read the same, the exact values follow in brackets). A value that\n"
            "a shorter physics file lacks, or a pack does not give, is \"absent\", and\n"
            "differs from any value. Each file is compared as it is read, with\n"
            "no weight rule: a game executable gives its weights converted to percent,\n"
            "a physics file or a pack its values as stored. Exit status 0 when nothing\n"
            "differs, 1 when something does.\n\n"
            "Options:\n"
            "  --json      print one JSON object instead: {\"differences\": [...]}, one\n"
            "              element {\"key\": ..., \"a\": ..., \"b\": ...} for each value\n"
            "              that differs, in the order of the lines above, the values\n"
            "              as show --json writes them (null for absent); the list is\n"
            "              empty when nothing differs\n"
            "  -h, --help  show this help\n"),
        [](Console& console, const Invocation& given) {
            // The order of the operands matters: the first gives the left side of each change line
            // and "a" in the JSON form.
            return runDiff(console, given.operands[0], given.operands[1],
                           given.has(QStringLiteral("json")));
        }};
    return command;
}

} // namespace vantrel::cli
