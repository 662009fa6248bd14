// apply IN.qvp GP3EXE: what the editor writes into gp3.exe when it has read
// it, loaded the physics file and run "Update gp3.exe".
#include "cli/command.h"
#include "cli/commandparts.h"
#include "cli/storedvalues.h"
#include "cli/valuetext.h"
#include "gamefile/gameexe.h"
#include "model/derived.h"
#include "physfile/physfile.h"

#include <cmath>
#include <string>

namespace vantrel::cli {
namespace {

// The first field that the editor's update refuses: the pages are read in
// order, each in its exchange order, derived fields included.
const FieldInfo* firstRefusedField(ConstRecords records) {
    for (const PageInfo& page : kPages) {
        for (const FieldInfo& field : pageFields(page.page)) {
            if (!acceptsValue(field, readValue(records, field))) {
                return &field;
            }
        }
    }
    return nullptr;
}

std::string inputNames(const DerivedInputs& derived) {
    std::string names = displayName(fieldInfo(derived.inputs[0]));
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
    if (!field.stored) {
        reason += QStringLiteral(" (computed from %1)")
                      .arg(QString::fromStdString(inputNames(derivedInputs(field.id))));
    } else if (!in.has(field.id)) {
        reason += QStringLiteral(" (kept from %1, as this shorter file does not hold it)")
                      .arg(shownPath(exePath));
    }
    if (const double* number = std::get_if<double>(&value); number && !std::isfinite(*number)) {
        reason += QStringLiteral(", not a finite number");
    } else {
        reason += QStringLiteral(", outside its range %1")
                      .arg(QString::fromStdString(rangeText(*field.range)));
    }
    return reason + QStringLiteral("; %1 was not written").arg(shownPath(exePath));
}

// The stored values as an import of the updated executable will read them.
ParameterSet importedAfterUpdate(ConstRecords written) {
    ParameterSet imported;
    importAfterUpdate(written, imported.records());
    return imported;
}

} // namespace

int runApply(Console& console, const QString& inPath, const QString& exePath) {
    if (int refused = requireKind(console, inPath, FileKind::PhysicsFile,
                                  QStringLiteral("the name does not end in %1, so it is no "
                                                 "physics file; apply takes the physics file "
                                                 "first, then the game executable")
                                      .arg(QLatin1String(kPhysicsFileExtension)));
        refused != kExitOk) {
        return refused;
    }
    if (int refused = requireGameExe(console, exePath); refused != kExitOk) {
        return refused;
    }
    // The editor's start-up import, Load of the physics file, then its
    // update: the pages are read with their range tests first.
    ParameterSet set;
    if (FileError error = ImportFromExe(exePath, set.records()); !error.ok()) {
        return refuse(console, error);
    }
    const StoredValues before = StoredValues::whole(set);
    RefreshDerived(set.records());
    StoredValues in;
    if (FileError error = readStoredValues(inPath, in); !error.ok()) {
        return refuse(console, error);
    }
    storePresentValues(in, set.records());
    RefreshDerived(set.records());
    if (const FieldInfo* refused = firstRefusedField(set.records())) {
        return refuse(console, inPath,
                      refusalReason(*refused, readValue(set.records(), *refused), in, exePath));
    }
    const FileError error = UpdateExe(exePath, set.records());
    if (!leftWritten(error)) {
        return refuse(console, error);
    }
    printDifferences(console, before, StoredValues::whole(importedAfterUpdate(set.records())));
    return finishWritten(console, exePath, error);
}

const Command& applyCommand() {
    static const Command command{
        QStringLiteral("apply"),
        {QStringLiteral("IN.qvp"), QStringLiteral("GP3EXE")},
        {},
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
        [](Console& console, const Invocation& given) {
            return runApply(console, given.operands[0], given.operands[1]);
        }};
    return command;
}

} // namespace vantrel::cli
