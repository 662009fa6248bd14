/*
 * Takes given values into a set of records, then finds the first field whose value is not accepted
 * and words the refusal. storeAndCheck changes set in place before checking it, so after a refusal
 * set already holds the new values and must not be written. The checks read the finished set, so a
 * kept or computed value can be the one refused.
 */
#include "cli/valuechecks.h"

#include "cli/output.h"
#include "model/derived.h"
#include "packfile/valuetext.h"

#include <cmath>
#include <variant>

namespace vantrel::cli {

QString refusedValueText(const FieldInfo& field, const Value& value, const QString& note) {
    QString text = QStringLiteral("%1 is %2")
                       .arg(QString::fromStdString(nameAndKey(field)),
                            QString::fromStdString(editorText(value)));
    if (!note.isEmpty()) {
        text += QStringLiteral(" (%1)").arg(note);
    }
    // NaN and infinities are named before the range is used. field.range is read unchecked below,
    // so a finite value may come here only for a field that has one.
    if (const double* number = std::get_if<double>(&value); number && !std::isfinite(*number)) {
        return text + QStringLiteral(", not a finite number");
    }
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
    // The refresh must follow the store, since it computes from the values just stored.
    storePresentValues(given, set);
    refreshDerivedInRecords(set);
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

} // namespace

QString storeAndCheck(const StoredValues& given, Records set, const QString& keptNote,
                      const QString& target) {
    storeChanges(given, set);
    if (const FieldInfo* refused = firstRefusedField(set)) {
        return refusalReason(*refused, set, given, keptNote, target);
    }
    return {};
}

} // namespace vantrel::cli
