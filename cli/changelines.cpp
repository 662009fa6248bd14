/*
 * Finds the stored fields in which two sets of values differ, prints a line for each, and words
 * the answer for a write that would change nothing.
 */
#include "cli/changelines.h"

#include "packfile/valuetext.h"

#include <optional>

namespace vantrel::cli {

std::vector<const FieldInfo*> differingFields(const StoredValues& from, const StoredValues& to) {
    std::vector<const FieldInfo*> fields;
    for (const FieldInfo& field : kFields) {
        if (!field.stored) {
            continue;
        }
        const std::optional<Value> a = from.value(field);
        const std::optional<Value> b = to.value(field);
        // A value held by one side only counts as a difference. The bits are compared, so 0.0 and
        // -0.0 differ although == calls them equal. Once the first test is false, both are present
        // or both absent, so testing "a" covers "b" too.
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

int reportUnchanged(Console& console, const QString& path, bool dryRun) {
    console.printLine(
        QStringLiteral("nothing changed: %1 already holds these values and was left as it is")
            .arg(shownPath(path)));
    if (dryRun) {
        console.printLine(QLatin1String(kDryRunLine));
    }
    return kExitOk;
}

} // namespace vantrel::cli
