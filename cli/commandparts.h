// What several commands share: the checks of the names they are given, the
// rules for the physics files they write, the checks of a set before it is
// written, the write into a game executable, and the change lines.
#pragma once

#include "cli/output.h"
#include "cli/storedvalues.h"

#include <QString>

#include <vector>

namespace vantrel::cli {

// kExitOk when the name is of the expected kind, otherwise the refusal.
int requireKind(Console& console, const QString& path, FileKind expected, const QString& why);
// An output of export or defaults (command) must be named as a physics file.
int requirePhysicsOutput(Console& console, const QString& path, const QString& command);
int requireGameExe(Console& console, const QString& path);

// The file that replacing path would replace: the end of its links (a
// link to a missing file leads to that file's name), as the physics file
// save judges it.
QString replacedFile(const QString& path);

// Empty when saving a physics file over path would go ahead, otherwise why
// the save refuses it: the checks it makes before it writes, for a run that
// must refuse what the save would refuse without saving (a dry run).
QString physicsSaveProblem(const QString& path);

// Empty when a write could replace path (a game executable or a physics
// file); otherwise why not: no write access to the file, or none to its
// folder, where the new content and the safety copy are made. The check
// of a dry run, which must refuse what the write would refuse; it changes
// nothing.
QString writeAccessProblem(const QString& path);

// True when the file holds its new content: written, or written but its
// folder could not be synced (which finishWritten reports).
bool leftWritten(const FileError& error);

// What export and defaults write over, for their help.
QString outputRulesHelp();

// The stored fields whose values differ bit for bit (or are present in
// one only), in the order of the field table.
std::vector<const FieldInfo*> differingFields(const StoredValues& from, const StoredValues& to);

// One line for each stored value that differs; true when any does.
bool printDifferences(Console& console, const StoredValues& from, const StoredValues& to);

// The last line of every dry run.
inline constexpr char kDryRunLine[] = "dry run: nothing was written";

// The given values stored over a set, then the editor's refresh with its
// weight rule (rear := 100 - front, then front := 100 - rear). A rear
// weight given without the front sets the front from it first, as the
// editor's rear weight field does, so that it is not simply replaced.
void storeChanges(const StoredValues& given, Records set);

// The first field that the editor's update refuses: the pages are read in
// order, each in its exchange order, derived fields included.
const FieldInfo* firstRefusedField(ConstRecords records);

// "computed from Human Race Power and Max RPM", for a derived field.
QString computedFromText(const FieldInfo& derived);

// "Max RPM (maxRpm) is 25000, outside its range 0 to 20000"; a note, when
// given, follows the value in brackets.
QString refusedValueText(const FieldInfo& field, const Value& value, const QString& note = {});

// Why the set cannot be written into target, for the first refused field:
// its value, what it is computed from or where it was kept from (keptNote,
// for a stored value that given lacks), and that target was not written.
QString refusalReason(const FieldInfo& field, ConstRecords set, const StoredValues& given,
                      const QString& keptNote, const QString& target);

// Writes the set into the game executable as the editor's update does, or
// on a dry run writes nothing, and prints the change lines from before:
// first a line naming the safety copy when the write makes one (or would),
// and a dry run's last line. The caller has made the checks that come
// before the write (checkUpdate first of all).
int writeGameExe(Console& console, const QString& exePath, const StoredValues& before,
                 ConstRecords set, bool dryRun);

} // namespace vantrel::cli
