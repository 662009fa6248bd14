/*
 * Carries out the show, export, apply, diff and defaults commands, each from its file names to an
 * exit status. Values from files pass through StoredValues for showing and comparing, and through
 * a ParameterSet when they are to be saved or written. The commands that write check the names
 * before opening a file and refresh the derived values before saving or updating. A refusal ends
 * the command at once with the status that refuse returns, while a write that succeeded but could
 * not be synced still goes on to finishWritten.
 */
#include "cli/commands.h"

#include "cli/output.h"
#include "cli/storedvalues.h"
#include "cli/valuetext.h"
#include "gamefile/exemap.h"
#include "gamefile/gameexe.h"
#include "model/defaults.h"
#include "model/derived.h"
#include "physfile/physfile.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace vantrel::cli {
namespace {

// ---- name checks ----

// kExitOk when the name is of the expected kind, otherwise the refusal.
int requireKind(const QString& path, FileKind expected, const QString& why) {
    // Success prints nothing; on a mismatch refuse supplies the status, which callers pass on
    // unchanged.
    if (fileKindOf(path) == expected) {
        return kExitOk;
    }
    return refuse(path, why);
}

int requirePhysicsOutput(const QString& path, const QString& command) {
    return requireKind(path, FileKind::PhysicsFile,
                       QStringLiteral("the name does not end in %1; %2 writes physics files only, "
                                      "so that a mistyped name never overwrites a game executable")
                           .arg(QLatin1String(kPhysicsFileExtension), command));
}

int requireGameExe(const QString& path) {
    return requireKind(path, FileKind::GameExe,
                       QStringLiteral("the name ends in %1, so it is a physics file, not a game "
                                      "executable")
                           .arg(QLatin1String(kPhysicsFileExtension)));
}

// True when the file holds its new content: written, or written but its
// folder could not be synced (which finishWritten reports).
bool leftWritten(const FileError& error) {
    return error.ok() || error.kind == FileErrorKind::NotDurable;
}

// ---- show ----

struct Row {
    // Rows hold finished text, because printTable must measure them all before it prints the
    // first.
    std::string name;
    std::string value;
    // Empty for a field without a unit.
    std::string unit;
};

// One page of the editor, or the derived values gathered at the end.
struct Section {
    std::string title;
    std::vector<Row> rows;
};

Row rowOf(const FieldInfo& field, const std::optional<Value>& value) {
    return {displayName(field), editorTextOrAbsent(value), std::string(field.unit)};
}

// Derived fields are left out of their pages and listed together last. A page without stored
// fields still gets its title, with no rows under it.
std::vector<Section> sectionsOf(const StoredValues& stored) {
    std::vector<Section> sections;
    for (const PageInfo& page : kPages) {
        Section section{std::string(page.title), {}};
        for (const FieldInfo& field : pageFields(page.page)) {
            if (field.stored) {
                section.rows.push_back(rowOf(field, stored.value(field)));
            }
        }
        sections.push_back(section);
    }
    Section derived{"Derived values (computed as the editor computes them)", {}};
    const auto values = derivedValues(stored);
    for (std::size_t i = 0; i < kDerivedInputs.size(); ++i) {
        // The two are matched by index alone, so derivedValues must keep the order of
        // kDerivedInputs.
        derived.rows.push_back(rowOf(fieldInfo(kDerivedInputs[i].derived), values[i]));
    }
    sections.push_back(derived);
    return sections;
}

QString describe(const QString& path, const StoredValues& stored) {
    const QString file = shownPath(path);
    // The first case that fits decides: the executable is told apart before the tests that concern
    // physics files, and trailing bytes are mentioned ahead of a short layout.
    if (stored.kind == FileKind::GameExe) {
        return QStringLiteral("%1: game executable; the weights are converted to percent, every "
                              "other value is as stored")
            .arg(file);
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

std::string padded(const std::string& text, std::size_t width) {
    // The min keeps the unsigned subtraction from wrapping: a text of 6 in a width of 4 gives 4 -
    // 4 = 0 blanks, not a huge count. Longer text is returned whole, never cut.
    return text + std::string(width - std::min(width, text.size()), ' ');
}

void printTable(const QString& path, const StoredValues& stored) {
    const std::vector<Section> sections = sectionsOf(stored);
    // The widths are taken over all sections, so the columns line up from one section to the next.
    std::size_t nameWidth = 0;
    std::size_t valueWidth = 0;
    for (const Section& section : sections) {
        for (const Row& row : section.rows) {
            nameWidth = std::max(nameWidth, row.name.size());
            valueWidth = std::max(valueWidth, row.value.size());
        }
    }
    printLine(describe(path, stored));
    for (const Section& section : sections) {
        printLine(std::string());
        printLine(section.title);
        for (const Row& row : section.rows) {
            // Two blanks stand before the name and two after it, so with a longest name of 20 the
            // values start after 24 characters.
            std::string line = "  " + padded(row.name, nameWidth) + "  ";
            // The value is padded only when a unit follows, which leaves no trailing blanks on the
            // other lines.
            line += row.unit.empty() ? row.value : padded(row.value, valueWidth) + "  " + row.unit;
            printLine(line);
        }
    }
}

std::string jsonMember(std::string_view indent, const FieldInfo& field,
                       const std::optional<Value>& value) {
    // Neither comma nor line end is added, since only the caller knows whether another member
    // follows. The key is not escaped, so it must hold no quotes or backslashes.
    return std::string(indent) + "\"" + std::string(fieldKey(field)) + "\": " + jsonValue(value);
}

void printJson(const StoredValues& stored) {
    // Collected first and joined below, so that a comma can go between members but not after the
    // last, where JSON forbids one.
    std::vector<std::string> members;
    // Members follow the order of the physics file, not that of the editor's pages as in the
    // table.
    for (FieldId id : kPhysicsFileFields) {
        const FieldInfo& field = fieldInfo(id);
        members.push_back(jsonMember("  ", field, stored.value(field)));
    }
    const auto values = derivedValues(stored);
    std::string derived = "  \"derived\": {\n";
    for (std::size_t i = 0; i < kDerivedInputs.size(); ++i) {
        derived += jsonMember("    ", fieldInfo(kDerivedInputs[i].derived), values[i]);
        // Of three values, those at 0 and 1 get a comma and the one at 2 only a line end.
        derived += i + 1 < kDerivedInputs.size() ? ",\n" : "\n";
    }
    // The whole derived object counts as one member, so the loop below separates it like the
    // others.
    members.push_back(derived + "  }");
    std::string text = "{\n";
    for (std::size_t i = 0; i < members.size(); ++i) {
        text += members[i] + (i + 1 < members.size() ? ",\n" : "\n");
    }
    printLine(text + "}");
}

// ---- apply ----

// The first field that the editor's update refuses: the pages are read in
// order, each in its exchange order, derived fields included.
const FieldInfo* firstRefusedField(ConstRecords records) {
    for (const PageInfo& page : kPages) {
        for (const FieldInfo& field : pageFields(page.page)) {
            // Derived fields are read from the records as they stand, so they must be refreshed
            // before this check or stale values would be judged.
            if (!acceptsValue(field, readValue(records, field))) {
                return &field;
            }
        }
    }
    return nullptr;
}

std::string inputNames(const DerivedInputs& derived) {
    std::string names = displayName(fieldInfo(derived.inputs[0]));
    // A derived value with a single input has it in both places; the test keeps the text from
    // naming it twice.
    if (derived.inputs[1] != derived.inputs[0]) {
        names += " and " + displayName(fieldInfo(derived.inputs[1]));
    }
    return names;
}

QString refusalReason(const FieldInfo& field, const Value& value, const StoredValues& in,
                      const QString& exePath) {
    QString reason = QStringLiteral("%1 is %2")
                         .arg(QString::fromStdString(nameAndKey(field)),
                              QString::fromStdString(editorText(value)));
    // A derived field must be caught before the test for a missing one, or it could be described
    // as kept from the executable. A stored field that the file holds needs no explanation.
    if (!field.stored) {
        reason += QStringLiteral(" (computed from %1)")
                      .arg(QString::fromStdString(inputNames(derivedInputs(field.id))));
    } else if (!in.has(field.id)) {
        reason += QStringLiteral(" (kept from %1, as this shorter file does not hold it)")
                      .arg(shownPath(exePath));
    }
    // A NaN or an infinity gets its own wording, as naming a range would not explain it. In the
    // other branch the field must have a range, which is dereferenced without a test.
    if (const double* number = std::get_if<double>(&value); number && !std::isfinite(*number)) {
        reason += QStringLiteral(", not a finite number");
    } else {
        reason += QStringLiteral(", outside its range %1")
                      .arg(QString::fromStdString(rangeText(*field.range)));
    }
    return reason + QStringLiteral("; %1 was not written").arg(shownPath(exePath));
}

// The stored values as an import of the updated executable will read them.
// An import reads only the mapped bytes, which the update writes, so a blank
// image gives the same values as the real file.
ParameterSet importedAfterUpdate(ConstRecords written) {
    QByteArray image(kExeMapEnd, '\0');
    // Writing and reading back takes the values through the executable's own form, so the change
    // lines show what is really stored after any conversion.
    patchImage(image, written);
    ParameterSet imported;
    importFromImage(image, QString(), imported.records());
    return imported;
}

// One line for each stored value that differs; true when any does.
bool printDifferences(const StoredValues& from, const StoredValues& to) {
    bool differs = false;
    for (const FieldInfo& field : kFields) {
        if (!field.stored) {
            continue;
        }
        const std::optional<Value> a = from.value(field);
        const std::optional<Value> b = to.value(field);
        // Both values are dereferenced only when both are present. A value in one file alone
        // counts as a difference; one missing from both does not.
        if (a.has_value() != b.has_value() || (a && !sameBits(*a, *b))) {
            printLine(changeLine(field, a, b));
            differs = true;
        }
    }
    return differs;
}

} // namespace

int runShow(const QString& path, bool json) {
    StoredValues stored;
    // The name is not checked beforehand: show takes whatever readStoredValues can read.
    if (FileError error = readStoredValues(path, stored); !error.ok()) {
        return refuse(error);
    }
    if (json) {
        printJson(stored);
    } else {
        printTable(path, stored);
    }
    return kExitOk;
}

int runExport(const QString& exePath, const QString& outPath) {
    // Both names are checked before a file is opened, so a mistyped output costs no import and
    // touches nothing.
    if (int refused = requireGameExe(exePath); refused != kExitOk) {
        return refused;
    }
    if (int refused = requirePhysicsOutput(outPath, QStringLiteral("export")); refused != kExitOk) {
        return refused;
    }
    // The editor's start-up import, then its Save.
    ParameterSet set;
    if (FileError error = ImportFromExe(exePath, set.records()); !error.ok()) {
        return refuse(error);
    }
    RefreshDerived(set.records());
    const FileError error = SavePhysicsFile(set.records(), outPath);
    // A file written but not synced is not refused, since it already holds the new content;
    // finishWritten reports the failed sync.
    return leftWritten(error) ? finishWritten(outPath, error) : refuse(error);
}

int runApply(const QString& inPath, const QString& exePath) {
    // This also catches the two names given the wrong way round, because a game executable in
    // first place is not a physics file.
    if (int refused = requireKind(inPath, FileKind::PhysicsFile,
                                  QStringLiteral("the name does not end in %1, so it is no "
                                                 "physics file; apply takes the physics file "
                                                 "first, then the game executable")
                                      .arg(QLatin1String(kPhysicsFileExtension)));
        refused != kExitOk) {
        return refused;
    }
    if (int refused = requireGameExe(exePath); refused != kExitOk) {
        return refused;
    }
    // The editor's start-up import, Load of the physics file, then its
    // update: the pages are read with their range tests first.
    ParameterSet set;
    // The executable is imported first to give each field a starting value, so that a shorter
    // physics file replaces only those it holds.
    if (FileError error = ImportFromExe(exePath, set.records()); !error.ok()) {
        return refuse(error);
    }
    // Taken ahead of the refresh, which may alter a stored weight; comparing with the refreshed
    // set would hide that change from the lines printed at the end.
    const StoredValues before = StoredValues::whole(set);
    // Fields that a shorter file lacks keep the values left by this refresh, not the raw imported
    // ones.
    RefreshDerived(set.records());
    StoredValues in;
    if (FileError error = readStoredValues(inPath, in); !error.ok()) {
        return refuse(error);
    }
    storePresentValues(in, set.records());
    // Refreshed again because the derived values still belong to the executable's old inputs, and
    // the check below reads them.
    RefreshDerived(set.records());
    // The whole set is checked before UpdateExe is called, which is what lets the refusal say that
    // the executable was not written.
    if (const FieldInfo* refused = firstRefusedField(set.records())) {
        // The refusal names the physics file even when the bad value was computed or kept from the
        // executable; the reason then says where it came from.
        return refuse(inPath,
                      refusalReason(*refused, readValue(set.records(), *refused), in, exePath));
    }
    const FileError error = UpdateExe(exePath, set.records());
    if (!leftWritten(error)) {
        return refuse(error);
    }
    // The new side is what an import would read back, not the set itself, so both sides of a
    // change line have been through the same import.
    printDifferences(before, StoredValues::whole(importedAfterUpdate(set.records())));
    return finishWritten(exePath, error);
}

int runDiff(const QString& pathA, const QString& pathB) {
    StoredValues a;
    StoredValues b;
    // Both files are read before anything is printed, so a second file that cannot be read leaves
    // no partial list. The two may be of different kinds, as the comparison goes by field.
    if (FileError error = readStoredValues(pathA, a); !error.ok()) {
        return refuse(error);
    }
    if (FileError error = readStoredValues(pathB, b); !error.ok()) {
        return refuse(error);
    }
    // Differing values have a status of their own, which lets a script tell them from equal ones
    // without reading the lines.
    return printDifferences(a, b) ? kExitDifferent : kExitOk;
}

int runDefaults(const QString& outPath) {
    if (int refused = requirePhysicsOutput(outPath, QStringLiteral("defaults"));
        refused != kExitOk) {
        return refused;
    }
    // The editor's Defaults, then its Save.
    ParameterSet set;
    // No executable is read: the stored values all come from the factory defaults, and the refresh
    // then computes the derived ones from them.
    StoreFactoryDefaults(set.records());
    RefreshDerived(set.records());
    const FileError error = SavePhysicsFile(set.records(), outPath);
    return leftWritten(error) ? finishWritten(outPath, error) : refuse(error);
}

} // namespace vantrel::cli
