/*
 * Checks the names that commands are given, compares sets of stored values, and carries an update
 * of a game executable from import to report. The update runs in three steps over one
 * ParameterSet: importForUpdate fills it and records the values as imported and the stamp of the
 * file read, storeAndCheck merges the new values and judges the result, and writeGameExe writes it
 * using that same stamp. Most refusals are printed and returned as an exit status, but
 * storeAndCheck returns its reason as text, empty on success, and leaves the printing to its
 * caller.
 */
#include "cli/commandparts.h"

#include "fileio/filenames.h"
#include "gamefile/gameexe.h"
#include "model/derived.h"
#include "packfile/jsonpack.h"
#include "packfile/valuetext.h"
#include "physfile/physfile.h"

#include <QDir>
#include <QFileInfo>

#include <cmath>
#include <string>

namespace vantrel::cli {

// The reason is used only on a mismatch, so callers word it as if the check had already failed.
int requireKind(Console& console, const QString& path, FileKind expected, const QString& why) {
    if (fileKindOf(path) == expected) {
        return kExitOk;
    }
    return refuse(console, path, why);
}

namespace {

// The extension of a physics file or a pack, with its dot.
QLatin1String extensionOf(FileKind kind) {
    // Any kind but Json gets the physics extension, GameExe included; requireGameExe can ask for
    // that case, but its text is then dropped.
    return QLatin1String(kind == FileKind::Json ? kJsonExtension : kPhysicsFileExtension);
}

} // namespace

int requireOutputKind(Console& console, const QString& path, FileKind kind,
                      const QString& command) {
    return requireKind(console, path, kind,
                       QStringLiteral("the name does not end in %1; %2 writes %3 only, so that a "
                                      "mistyped name never overwrites a game executable")
                           .arg(extensionOf(kind), command,
                                kind == FileKind::Json ? QStringLiteral("packs")
                                                       : QStringLiteral("physics files")));
}

int requireGameExe(Console& console, const QString& path) {
    // For a real game executable the text below calls it a physics file, which does no harm:
    // requireKind returns before using it.
    const FileKind kind = fileKindOf(path);
    return requireKind(console, path, FileKind::GameExe,
                       QStringLiteral("the name ends in %1, so it is %2, not a game executable")
                           .arg(extensionOf(kind), kind == FileKind::Json
                                                       ? QStringLiteral("a pack of values")
                                                       : QStringLiteral("a physics file")));
}

QString gameExeAsFound(const QString& path) {
    const QFileInfo given(path);
    const QString name = given.fileName();
    const QString folder = given.path();
    // The prefix is cut from the path as typed, so "games/gp3.exe" leaves "games/" and a bare
    // "gp3.exe" leaves nothing. QFileInfo gives "." as the folder of a bare name, which serves for
    // the search but would add "./" to the result.
    const QString inFolder = path.chopped(name.size());
    // The isFile test keeps a directory of that name from being taken for the executable.
    if (const NameInFolder exe = findNameIgnoringCase(folder, name);
        QFileInfo(QDir(folder), exe.name).isFile()) {
        return inFolder + exe.name;
    }
    const QLatin1String copySuffix(kSafetyCopySuffix);
    if (const NameInFolder copy = findNameIgnoringCase(folder, name + copySuffix);
        QFileInfo(QDir(folder), copy.name).isFile()) {
        // The copy's name differs from the one sought only in case, so cutting the suffix by
        // length leaves the executable's name in the copy's spelling: a copy of GP3.EXE found for
        // gp3.exe gives GP3.EXE.
        return inFolder + copy.name.chopped(copySuffix.size());
    }
    return path;
}

bool leftWritten(const FileError& error) {
    return error.ok() || error.kind == FileErrorKind::NotDurable;
}

// So that neither a mistyped name nor a link ever overwrites a game
// executable.
QString outputRulesHelp() {
    // The size limit comes from the constant and follows any change to it, while the extension and
    // the exit status 3 are written out and must be kept in step by hand.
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
        // Presence is compared first, so both values are dereferenced only when both exist; a
        // field absent from both sides is no difference.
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

QString refusedValueText(const FieldInfo& field, const Value& value, const QString& note) {
    QString text = QStringLiteral("%1 is %2")
                       .arg(QString::fromStdString(nameAndKey(field)),
                            QString::fromStdString(editorText(value)));
    if (!note.isEmpty()) {
        text += QStringLiteral(" (%1)").arg(note);
    }
    // Infinities and NaN are named as such before the range is looked at. A value that holds no
    // double skips this test, since get_if then gives null.
    if (const double* number = std::get_if<double>(&value); number && !std::isfinite(*number)) {
        return text + QStringLiteral(", not a finite number");
    }
    // The range is dereferenced without a test, so a field passed with a finite value must have
    // one.
    return text + QStringLiteral(", outside its range %1")
                      .arg(QString::fromStdString(rangeText(*field.range)));
}

namespace {

// A physics file as the editor's Load takes it; a pack, or values typed,
// as its pages take typed values.
void storeChanges(const StoredValues& given, Records set) {
    if (given.kind != FileKind::PhysicsFile) {
        storeAsTyped(given, set);
        return;
    }
    // Derived fields are refreshed only after the new values are in, because they are computed
    // from them and firstRefusedField reads them next.
    storePresentValues(given, set);
    refreshDerivedInRecords(set);
}

const FieldInfo* firstRefusedField(ConstRecords records) {
    for (const PageInfo& page : kPages) {
        for (const FieldInfo& field : pageFields(page.page)) {
            if (!acceptsValue(field, readValue(records, field))) {
                // The pointer outlives the loop, so pageFields must hand out lasting fields, not
                // copies.
                return &field;
            }
        }
    }
    return nullptr;
}

QString refusalReason(const FieldInfo& field, ConstRecords set, const StoredValues& given,
                      const QString& keptNote, const QString& target) {
    QString note;
    // A derived field is tested for first: it is computed, not kept, so keptNote would mislead. A
    // stored field that was given gets no note.
    if (!field.stored) {
        note = computedFromText(field);
    } else if (!given.has(field.id)) {
        note = keptNote;
    }
    return refusedValueText(field, readValue(set, field), note) +
           QStringLiteral("; %1 was not written").arg(shownPath(target));
}

// The stored values as an import of the updated executable will read them.
StoredValues importedAfterUpdate(ConstRecords written) {
    // Passing the values through the executable's own form shows what a later import finds, which
    // may differ from the records where the form converts them.
    ParameterSet imported;
    importAfterUpdate(written, imported.records());
    return StoredValues::whole(imported);
}

} // namespace

int importForUpdate(Console& console, const QString& exePath, StoredValues& before,
                    ParameterSet& set, FileStamp& readAs) {
    if (FileError error = ImportForUpdate(exePath, set.records(), readAs); !error.ok()) {
        return refuse(console, error);
    }
    // Taken before the refresh, which may itself change a stored weight; such a change then shows
    // up in the change lines.
    before = StoredValues::whole(set);
    refreshDerivedInRecords(set.records());
    return kExitOk;
}

QString storeAndCheck(const StoredValues& given, Records set, const QString& keptNote,
                      const QString& target) {
    // The set is changed even when the check then refuses it, so a caller must not write it after
    // a refusal.
    storeChanges(given, set);
    if (const FieldInfo* refused = firstRefusedField(set)) {
        return refusalReason(*refused, set, given, keptNote, target);
    }
    return {};
}

int writeGameExe(Console& console, const QString& exePath, const StoredValues& before,
                 ConstRecords set, const FileStamp& readAs, bool dryRun) {
    QString copyMade;
    UpdateOptions options;
    options.readAs = &readAs;
    options.dryRun = dryRun;
    const FileError error = UpdateExe(exePath, set, &copyMade, options);
    if (dryRun) {
        // A dry run accepts nothing but plain success: with nothing written, there is no new
        // content for leftWritten to excuse.
        if (!error.ok()) {
            return refuse(console, error);
        }
        if (!copyMade.isEmpty()) {
            console.printLine(
                QStringLiteral("would make the safety copy %1").arg(shownPath(copyMade)));
        }
        printDifferences(console, before, importedAfterUpdate(set));
        console.printLine(QLatin1String(kDryRunLine));
        return kExitOk;
    }
    // Reported before the error is looked at, so the user learns of a new safety copy even when
    // the write after it fails.
    if (!copyMade.isEmpty()) {
        console.printLine(QStringLiteral("made the safety copy %1 (the restore command puts it "
                                         "back)")
                              .arg(shownPath(copyMade)));
    }
    if (!leftWritten(error)) {
        return refuse(console, error);
    }
    // Also reached when only the folder's sync failed, since the new content is in place;
    // finishWritten turns that error into the exit status.
    printDifferences(console, before, importedAfterUpdate(set));
    return finishWritten(console, exePath, error);
}

} // namespace vantrel::cli
