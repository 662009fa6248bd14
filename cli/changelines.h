// The change lines: one for each stored value that differs between two
// files, or between a file before and after a write.
#pragma once

#include "cli/output.h"
#include "packfile/storedvalues.h"

#include <vector>

namespace vantrel::cli {

// The stored fields whose values differ bit for bit (or are present in
// one only), in the order of the field table.
std::vector<const FieldInfo*> differingFields(const StoredValues& from, const StoredValues& to);

// One line for each stored value that differs; true when any does.
bool printDifferences(Console& console, const StoredValues& from, const StoredValues& to);

// A write that would change nothing is not made: the file keeps its bytes
// and its times, and no safety copy is made. Says so (and a dry run's last
// line); returns kExitOk.
int reportUnchanged(Console& console, const QString& path, bool dryRun);

// The last line of every dry run.
inline constexpr char kDryRunLine[] = "dry run: nothing was written";

} // namespace vantrel::cli
