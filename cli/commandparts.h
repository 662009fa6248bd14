// What several commands share: the checks of the names they are given and
// of the files they write into, the import before an update and the checks
// of a set before it is written, the write into a game executable, and the
// change lines.
#pragma once

#include "cli/output.h"
#include "cli/storedvalues.h"

#include <QString>

#include <vector>

namespace vantrel::cli {

// kExitOk when the name is of the expected kind, otherwise the refusal.
int requireKind(Console& console, const QString& path, FileKind expected, const QString& why);
// An output of export or defaults (command) must be named as a file of its
// kind: a physics file, or a pack.
int requireOutputKind(Console& console, const QString& path, FileKind kind, const QString& command);
int requireGameExe(Console& console, const QString& path);

// The game executable that path names, found as the editor finds it in its
// folder: a game copied from Windows may spell gp3.exe as GP3.EXE. The name
// given when a file has it; otherwise a file whose name differs from it only
// in case; otherwise, for an executable gone altogether, the one whose
// safety copy is there under a name in any case; otherwise path.
QString gameExeAsFound(const QString& path);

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

// "Max RPM (maxRpm) is 25000, outside its range 0 to 20000"; a note, when
// given, follows the value in brackets.
QString refusedValueText(const FieldInfo& field, const Value& value, const QString& note = {});

// The editor's start-up import of the game executable its update is to
// write, from one open file refused as the update refuses it. before gets
// the stored values as imported, set the same values refreshed as the pages
// show them, readAs the file as it was read. kExitOk, or the refusal.
int importForUpdate(Console& console, const QString& exePath, StoredValues& before,
                    ParameterSet& set, FileStamp& readAs);

// The given values taken into set as the editor takes them, then the
// checks of its update: a physics file as its Load (RefreshDerived, with
// rear := 100 - front, then front := 100 - rear), a pack or typed values
// as its pages take typed values (storeAsTyped: a front weight given sets
// rear := 100 - front and keeps its bits; a rear weight given without it
// sets front := 100 - rear). The pages are then read in order, each
// in its exchange order, derived fields included. Empty when set may be
// written into target; otherwise why not, for the first refused field: its
// value, what it is computed from or where it was kept from (keptNote, for
// a stored value that given lacks), and that target was not written.
QString storeAndCheck(const StoredValues& given, Records set, const QString& keptNote,
                      const QString& target);

// Writes the set into the game executable as the editor's update does,
// refused when it is no longer the file read (readAs), or on a dry run makes
// the update's every step before its first write; then prints the change
// lines from before: first a line naming the safety copy when the write
// makes one (or would), and a dry run's last line.
int writeGameExe(Console& console, const QString& exePath, const StoredValues& before,
                 ConstRecords set, const FileStamp& readAs, bool dryRun);

} // namespace vantrel::cli
