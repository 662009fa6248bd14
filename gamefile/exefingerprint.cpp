/*
 * Checks whether the write-only values in a game executable agree with the values an import reads
 * from it. The expected bytes come from the same patches an update would write, so a difference
 * means that an update would change that copy. Copies are grouped by the field they follow, and
 * each group with a mismatch becomes one phrase, which text() joins into a single line.
 * fingerprintOfImage() does the import itself, while fingerprintOf() takes records already
 * imported and a function that finds an entry's bytes.
 */
#include "gamefile/exefingerprint.h"

#include "gamefile/gameexe.h"
#include "model/bytes.h"
#include "model/fields.h"

#include <QLocale>

#include <algorithm>
#include <cmath>
#include <vector>

namespace vantrel {
namespace {

// The shortest text that reads back to the same double, so that two values
// that differ show alike only where both are NaNs; Qt writes -0 as 0.
QString valueText(const Value& value) {
    if (const double* d = std::get_if<double>(&value)) {
        if (*d == 0 && std::signbit(*d)) {
            return QStringLiteral("-0");
        }
        return QString::number(*d, 'g', QLocale::FloatingPointShortest);
    }
    return QString::number(std::get<std::int32_t>(value));
}

QString valueTextAt(const char* bytes, const FieldInfo& field) {
    return valueText(loadValue(bytes, field.type));
}

// "a", "a and b", "a, b and c"
QString listed(const QStringList& items) {
    // Handles zero and one item, since last() below needs a list that is not empty.
    if (items.size() < 2) {
        return items.join(QString());
    }
    return items.first(items.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") +
           items.last();
}

QString countWord(qsizetype count) {
    switch (count) {
    case 2:
        return QStringLiteral("two");
    case 3:
        return QStringLiteral("three");
    }
    return QString::number(count);
}

// The write-only values that follow one field, and what they should hold.
struct Copies {
    // Doubles as the group's key and is compared by address, so fieldInfo() has to return the same
    // object for the same field.
    const FieldInfo* field = nullptr;
    ExeConversion conversion = ExeConversion::None;
    QStringList found;
    QStringList expected;
    bool differ = false;
};

QString described(const Copies& copies, ConstRecords imported) {
    const QString value = valueText(readValue(imported, *copies.field));
    const QString label = QString::fromUtf8(copies.field->label);
    if (copies.conversion == ExeConversion::None) {
        // The imported value is itself one of the copies, hence the + 1: two write-only values are
        // reported as "three copies" and three values are listed. Scaled values are counted
        // without it, as the imported one is on another scale.
        return QStringLiteral("its %1 copies of the %2 differ (%3)")
            .arg(countWord(copies.found.size() + 1), label.toLower(),
                 listed(QStringList{value} + copies.found));
    }
    return QStringLiteral("its %1 values scaled from %2 %3 are %4, not %5")
        .arg(countWord(copies.found.size()), label, value, listed(copies.found),
             listed(copies.expected));
}

} // namespace

QString ExeFingerprint::text() const {
    return differences.join(QStringLiteral("; "));
}

ExeFingerprint fingerprintOf(const ExeBytesAt& bytesAt, ConstRecords imported) {
    // What an update writes for the values read, in the update's order.
    const std::vector<FilePatch> written = exePatches(imported);
    // written[i] is taken as the patch for order[i], so exePatches() and exeUpdateOrder() must
    // keep the same order and length.
    const auto order = exeUpdateOrder();
    std::vector<Copies> byField;
    for (std::size_t i = 0; i < order.size(); ++i) {
        const ExeMapEntry& entry = *order[i];
        // An entry with an import position is the source of a record value, not a copy to be
        // checked.
        if (entry.importPosition != 0) {
            continue;
        }
        const FieldInfo& field = fieldInfo(entry.field);
        auto copies = std::find_if(byField.begin(), byField.end(),
                                   [&field](const Copies& c) { return c.field == &field; });
        if (copies == byField.end()) {
            copies = byField.insert(byField.end(), Copies{&field, entry.conversion, {}, {}, false});
        }
        const char* there = bytesAt(entry);
        const QByteArray& expected = written[i].bytes;
        copies->found.append(valueTextAt(there, field));
        copies->expected.append(valueTextAt(expected.constData(), field));
        // Compares bytes rather than texts, so NaNs with different bits count as a difference
        // although both show as "nan". One mismatch marks the whole group, whose agreeing copies
        // are then listed too.
        copies->differ = copies->differ || QByteArrayView(there, entry.width) != expected;
    }
    ExeFingerprint fingerprint;
    for (const Copies& copies : byField) {
        if (copies.differ) {
            fingerprint.differences.append(described(copies, imported));
        }
    }
    return fingerprint;
}

ExeFingerprint fingerprintOfImage(const QByteArray& image) {
    // The asserts vanish in release builds, so the caller has to make sure that the image reaches
    // the map's end; a shorter one is refused by the import.
    Q_ASSERT(image.size() >= kExeMapEnd);
    ParameterSet imported;
    [[maybe_unused]] const FileError error = importFromImage(image, {}, imported.records());
    Q_ASSERT(error.ok());
    return fingerprintOf(
        [&image](const ExeMapEntry& entry) { return image.constData() + entry.offset; },
        imported.records());
}

} // namespace vantrel
