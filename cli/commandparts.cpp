#include "cli/commandparts.h"

#include "cli/jsonpack.h"
#include "cli/valuetext.h"
#include "gamefile/gameexe.h"
#include "model/derived.h"
#include "physfile/physfile.h"

#include <QFile>
#include <QFileInfo>

#include <cmath>
#include <string>

namespace vantrel::cli {

int requireKind(Console& console, const QString& path, FileKind expected, const QString& why) {
    if (fileKindOf(path) == expected) {
        return kExitOk;
    }
    return refuse(console, path, why);
}

int requirePhysicsOutput(Console& console, const QString& path, const QString& command) {
    return requireKind(console, path, FileKind::PhysicsFile,
                       QStringLiteral("the name does not end in %1; %2 writes physics files only, "
                                      "so that a mistyped name never overwrites a game executable")
                           .arg(QLatin1String(kPhysicsFileExtension), command));
}

int requireGameExe(Console& console, const QString& path) {
    const bool json = fileKindOf(path) == FileKind::Json;
    return requireKind(
        console, path, FileKind::GameExe,
        QStringLiteral("the name ends in %1, so it is %2, not a game executable")
            .arg(QLatin1String(json ? kJsonExtension : kPhysicsFileExtension),
                 json ? QStringLiteral("a pack of values") : QStringLiteral("a physics file")));
}

QString replacedFile(const QString& path) {
    const QFileInfo info(path);
    if (info.exists()) {
        return info.canonicalFilePath();
    }
    // The system gives up on longer chains, and on loops.
    constexpr int kMostLinksFollowed = 40;
    QString target = path;
    for (int i = 0; i < kMostLinksFollowed && QFileInfo(target).isSymLink(); ++i) {
        target = QFileInfo(target).symLinkTarget();
    }
    return target;
}

QString physicsSaveProblem(const QString& path) {
    const QString target = replacedFile(path);
    if (!hasPhysicsFileName(target)) {
        return QStringLiteral("it leads to %1, whose name does not end in %2")
            .arg(shownPath(target), QLatin1String(kPhysicsFileExtension));
    }
    if (const QFileInfo info(target); info.isFile() && info.size() > kLongestReplacedPhysicsFile) {
        return QStringLiteral("%1 is %2 bytes, far too long for a physics file (at most %3 bytes "
                              "are replaced)")
            .arg(shownPath(target))
            .arg(info.size())
            .arg(kLongestReplacedPhysicsFile);
    }
    return {};
}

QString writeAccessProblem(const QString& path) {
    const QString target = replacedFile(path);
    // Without POSIX file calls the write refuses a read-only file even where
    // it could be opened for writing (a privileged process).
    if (const QFileInfo info(target); info.exists() && !info.isWritable()) {
        return QStringLiteral("cannot be written (it is read-only)");
    }
    // Opened as the write opens it first, to prove it writable; nothing is
    // written through it.
    if (QFile file(target);
        file.exists() && !file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly)) {
        return QStringLiteral("cannot be written (%1)").arg(file.errorString());
    }
    if (const QString folder = QFileInfo(target).absolutePath(); !QFileInfo(folder).isWritable()) {
        return QStringLiteral("cannot be written (its folder %1 takes no new file)")
            .arg(shownPath(folder));
    }
    return {};
}

bool leftWritten(const FileError& error) {
    return error.ok() || error.kind == FileErrorKind::NotDurable;
}

// So that neither a mistyped name nor a link ever overwrites a game
// executable.
QString outputRulesHelp() {
    return QStringLiteral(
               "OUT.qvp must end in .qvp, and so must the file it leads to when it is a\n"
               "link; an existing file longer than %1 bytes, far too long for a physics\n"
               "file, is never replaced. An existing OUT.qvp is replaced and keeps its\n"
               "permissions; a link to it stays a link. When OUT.qvp has been written but\n"
               "its folder cannot be synced to the disk, the exit status is 3.\n")
        .arg(kLongestReplacedPhysicsFile);
}

std::vector<const FieldInfo*> differingFields(const StoredValues& from, const StoredValues& to) {
    std::vector<const FieldInfo*> fields;
    for (const FieldInfo& field : kFields) {
        if (!field.stored) {
            continue;
        }
        const std::optional<Value> a = from.value(field);
        const std::optional<Value> b = to.value(field);
        if (a.has_value() != b.has_value() || (a && !sameBits(*a, *b))) {
            fields.push_back(&field);
        }
    }
    return fields;
}

bool printDifferences(Console& console, const StoredValues& from, const StoredValues& to) {
    const std::vector<const FieldInfo*> fields = differingFields(from, to);
    for (const FieldInfo* field : fields) {
        console.printLine(changeLine(*field, from.value(*field), to.value(*field)));
    }
    return !fields.empty();
}

void storeChanges(const StoredValues& given, Records set) {
    storePresentValues(given, set);
    if (given.has(FieldId::rearWeight) && !given.has(FieldId::frontWeight)) {
        ApplyRearWeight(set.chassis);
    }
    RefreshDerived(set);
}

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

QString refusedValueText(const FieldInfo& field, const Value& value, const QString& note) {
    QString text = QStringLiteral("%1 is %2")
                       .arg(QString::fromStdString(nameAndKey(field)),
                            QString::fromStdString(editorText(value)));
    if (!note.isEmpty()) {
        text += QStringLiteral(" (%1)").arg(note);
    }
    if (const double* number = std::get_if<double>(&value); number && !std::isfinite(*number)) {
        return text + QStringLiteral(", not a finite number");
    }
    return text + QStringLiteral(", outside its range %1")
                      .arg(QString::fromStdString(rangeText(*field.range)));
}

QString computedFromText(const FieldInfo& derived) {
    const DerivedInputs& inputs = derivedInputs(derived.id);
    std::string names = displayName(fieldInfo(inputs.inputs[0]));
    if (inputs.inputs[1] != inputs.inputs[0]) {
        names += " and " + displayName(fieldInfo(inputs.inputs[1]));
    }
    return QStringLiteral("computed from %1").arg(QString::fromStdString(names));
}

QString refusalReason(const FieldInfo& field, ConstRecords set, const StoredValues& given,
                      const QString& keptNote, const QString& target) {
    QString note;
    if (!field.stored) {
        note = computedFromText(field);
    } else if (!given.has(field.id)) {
        note = keptNote;
    }
    return refusedValueText(field, readValue(set, field), note) +
           QStringLiteral("; %1 was not written").arg(shownPath(target));
}

namespace {

// The stored values as an import of the updated executable will read them.
StoredValues importedAfterUpdate(ConstRecords written) {
    ParameterSet imported;
    importAfterUpdate(written, imported.records());
    return StoredValues::whole(imported);
}

} // namespace

int writeGameExe(Console& console, const QString& exePath, const StoredValues& before,
                 ConstRecords set, bool dryRun) {
    if (dryRun) {
        if (const QString problem = writeAccessProblem(exePath); !problem.isEmpty()) {
            return refuse(console, exePath, problem + QStringLiteral("; nothing was written"));
        }
        if (const QString copy = safetyCopyPath(exePath); !QFileInfo::exists(copy)) {
            console.printLine(QStringLiteral("would make the safety copy %1").arg(shownPath(copy)));
        }
        printDifferences(console, before, importedAfterUpdate(set));
        console.printLine(QLatin1String(kDryRunLine));
        return kExitOk;
    }
    QString copyMade;
    const FileError error = UpdateExe(exePath, set, &copyMade);
    if (!copyMade.isEmpty()) {
        console.printLine(QStringLiteral("made the safety copy %1 (the restore command puts it "
                                         "back)")
                              .arg(shownPath(copyMade)));
    }
    if (!leftWritten(error)) {
        return refuse(console, error);
    }
    printDifferences(console, before, importedAfterUpdate(set));
    return finishWritten(console, exePath, error);
}

} // namespace vantrel::cli
