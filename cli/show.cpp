// show FILE [--json]: the stored values of a file, page by page or as JSON,
// and the derived values computed from them.
#include "cli/command.h"
#include "cli/fingerprintcheck.h"
#include "packfile/jsonpack.h"
#include "packfile/storedvalues.h"
#include "packfile/valuetext.h"
#include "physfile/physfile.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace vantrel::cli {
namespace {

// The cells are finished text, made before anything is printed, because printTable has to measure
// all of them before it can write the first row.
struct Row {
    std::string name;
    std::string value;
    std::string unit;
};

// A block of the table under one title: either a page of the editor or the derived values.
struct Section {
    std::string title;
    std::vector<Row> rows;
};

// Takes an optional so that a value the file lacks still gets its row: editorTextOrAbsent supplies
// the text for the empty case, and the name and unit come from the field alone.
Row rowOf(const FieldInfo& field, const std::optional<Value>& value) {
    return {displayName(field), editorTextOrAbsent(value), std::string(field.unit)};
}

// Returns the sections in printing order: the pages as kPages lists them, then the derived values.
std::vector<Section> sectionsOf(const StoredValues& stored) {
    std::vector<Section> sections;
    for (const PageInfo& page : kPages) {
        Section section{std::string(page.title), {}};
        for (const FieldInfo& field : pageFields(page.page)) {
            // Leaves the derived fields out of the pages, since they have a section of their own
            // at the end.
            if (field.stored) {
                section.rows.push_back(rowOf(field, stored.value(field)));
            }
        }
        sections.push_back(section);
    }
    Section derived{"Derived values (computed as the editor computes them)", {}};
    // Entry i of the result belongs to entry i of kDerivedInputs. The loop relies on the two
    // having the same order and length; if they came apart, values would stand under the wrong
    // names.
    const auto values = derivedValues(stored);
    for (std::size_t i = 0; i < kDerivedInputs.size(); ++i) {
        derived.rows.push_back(rowOf(fieldInfo(kDerivedInputs[i].derived), values[i]));
    }
    sections.push_back(derived);
    return sections;
}

// Tests the kind first, so that the lines after the first two cases deal with a physics file only.
// Of those, the first case that fits gives the whole description.
QString describe(const QString& path, const StoredValues& stored) {
    const QString file = shownPath(path);
    if (stored.kind == FileKind::GameExe) {
        return QStringLiteral("%1: game executable; the weights are converted to percent, every "
                              "other value is as stored")
            .arg(file);
    }
    // A pack may give just some of the values, so the count is part of its normal description: one
    // that gives three reads "giving 3 of the 26 values".
    if (stored.kind == FileKind::Json) {
        return QStringLiteral("%1: pack of values, giving %2 of the %3 values")
            .arg(file)
            .arg(stored.presentCount())
            .arg(kStoredFieldCount);
    }
    if (stored.ignoredBytes > 0) {
        return QStringLiteral("%1: physics file followed by %2 more bytes, which a load ignores")
            .arg(file)
            .arg(stored.ignoredBytes);
    }
    if (stored.presentCount() < kStoredFieldCount) {
        return QStringLiteral("%1: physics file of a shorter layout, holding %2 of the %3 values")
            .arg(file)
            .arg(stored.presentCount())
            .arg(kStoredFieldCount);
    }
    return QStringLiteral("%1: physics file").arg(file);
}

// Fills up with blanks on the right and never shortens. The min keeps the unsigned subtraction
// from going below zero and wrapping to a huge length: "abc" at width 5 gets two blanks, while
// "abcdef" at width 5 gets 5 - 5, none.
std::string padded(const std::string& text, std::size_t width) {
    return text + std::string(width - std::min(width, text.size()), ' ');
}

// Goes over the rows twice, first to find the widths and then to print. The widths are taken over
// all sections together, so the columns line up from one page to the next and not just within a
// page.
void printTable(Console& console, const QString& path, const StoredValues& stored) {
    const std::vector<Section> sections = sectionsOf(stored);
    std::size_t nameWidth = 0;
    std::size_t valueWidth = 0;
    for (const Section& section : sections) {
        for (const Row& row : section.rows) {
            nameWidth = std::max(nameWidth, row.name.size());
            valueWidth = std::max(valueWidth, row.value.size());
        }
    }
    console.printLine(describe(path, stored));
    for (const Section& section : sections) {
        // An empty line before each section, which also parts the first one from the description
        // above it.
        console.printLine(std::string());
        console.printLine(section.title);
        for (const Row& row : section.rows) {
            std::string line = "  " + padded(row.name, nameWidth) + "  ";
            // The value is padded only when a unit follows, so rows without a unit do not end in
            // blanks. With a nameWidth of 10, a name of 4 characters gets 6 blanks; the indent of
            // 2 and the gap of 2 then make each value start after 14 characters.
            line += row.unit.empty() ? row.value : padded(row.value, valueWidth) + "  " + row.unit;
            console.printLine(line);
        }
    }
}

// Ends in a line end of its own, because the result is joined into the help text and not printed
// line by line.
QString fieldLine(const FieldInfo& field) {
    QString line =
        QStringLiteral("  %1: %2, %3")
            .arg(QString::fromUtf8(fieldKey(field)), QString::fromStdString(displayName(field)),
                 QString::fromUtf8(pageInfo(field.page).title));
    // The range is optional. A field without one simply ends after its page, with no empty "; "
    // left behind.
    if (field.range) {
        line += QStringLiteral("; %1").arg(QString::fromStdString(rangeText(*field.range)));
    }
    return line + QLatin1Char('\n');
}

// Made from the same field tables that the commands use for keys and ranges, so the help follows a
// change to a field without being edited by hand. The stored fields come first, then the derived
// ones under a heading that says where --json puts them.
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

} // namespace

// Reads the file once and prints from memory, so an unreadable file is refused before any output.
// The kExitOk at the end says only that the values were read and handed to the console; whether
// they got out is what finishOutput finds.
int runShow(Console& console, const QString& path, bool json) {
    StoredValues stored;
    ExeFingerprint fingerprint;
    // The fingerprint is filled in by the same read as the values, so the warning below speaks of
    // the very content that is shown.
    if (FileError error = readStoredValues(path, stored, &fingerprint); !error.ok()) {
        return refuse(console, error);
    }
    // Called whatever the kind of file, with the fingerprint as the read left it. It does not
    // affect the status: an executable that looks different is still shown, and the run still
    // returns kExitOk.
    warnIfUnlikeTheGame(console, path, fingerprint);
    if (json) {
        console.printLine(valuesJson(stored));
    } else {
        printTable(console, path, stored);
    }
    return kExitOk;
}

// The help text is put together here on the first call, with fieldList added at its end, and then
// kept with the command, so the list is built only once.
const Command& showCommand() {
    static const Command command{
        QStringLiteral("show"),
        {QStringLiteral("FILE")},
        {QStringLiteral("json")},
        QStringLiteral("list the 26 values that FILE holds"),
        QStringLiteral("Lists the 26 stored values of FILE, page by page, each with the editor's\n"
                       "label, its value as the editor shows it (15 significant digits) and its\n"
                       "unit. From a game executable the values are shown as they are stored,\n"
                       "only the weight distribution converted to percent (the editor's import\n"
                       "would also set the rear weight to 100 minus the front weight; show does\n"
                       "not). From a physics file the values are shown as stored; values that an\n"
                       "older, shorter file lacks are shown as absent. From a pack of values the\n"
                       "values it gives are shown; the others are absent. The six derived values\n"
                       "(actual powers, maximum torques, easy-edit grip and slip angle) follow,\n"
                       "computed from the shown values as the editor computes them.\n\n"
                       "A game executable that does not look like the game's (see apply\n"
                       "--help) is read all the same, with one warning line on standard error\n"
                       "naming what differs.\n\n"
                       "Options:\n"
                       "  --json      print one JSON object instead. Its keys are the field keys\n"
                       "              below; an integer value is a JSON integer, a decimal value\n"
                       "              the shortest number that reads back to the same double,\n"
                       "              always with a fraction or an exponent (605.0, 1e+21; -0.0\n"
                       "              for a negative zero), NaN and infinities the strings\n"
                       "              \"nan\", \"inf\" and \"-inf\", an absent value null. The\n"
                       "              object \"derived\" holds actualRacePower, actualQualyPower,\n"
                       "              maxRaceTorque, maxQualyTorque, easyGrip and easySlipAngle\n"
                       "              (null where a value they are computed from is absent).\n"
                       "  -h, --help  show this help\n\n") +
            fieldList(),
        [](Console& console, const Invocation& given) {
            // Needs the one operand to be present, as operands[0] is read without a check of the
            // count.
            return runShow(console, given.operands[0], given.has(QStringLiteral("json")));
        }};
    return command;
}

} // namespace vantrel::cli
