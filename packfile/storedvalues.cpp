/*
 * Reads a physics file, a pack or a game executable into one StoredValues, whose present flags
 * tell a value the file gave from a zero it did not. readStoredValues picks the reader by the
 * file's name. From there storePresentValues copies the given fields into other records,
 * storeAsTyped also brings the dependent fields in line, and derivedValues computes results
 * without touching its input. The flags are indexed by FieldId, not by file order.
 */
#include "packfile/storedvalues.h"

#include "gamefile/gameexe.h"
#include "packfile/jsonpack.h"
#include "physfile/physfile.h"

#include <algorithm>

namespace vantrel {
namespace {

std::size_t indexOf(FieldId id) {
    return static_cast<std::size_t>(id);
}

} // namespace

const FieldInfo* fieldWithKey(std::string_view key) {
    const auto found = std::find_if(kFields.begin(), kFields.end(),
                                    [key](const FieldInfo& f) { return fieldKey(f) == key; });
    return found == kFields.end() ? nullptr : &*found;
}

FileKind fileKindOf(const QString& path) {
    if (hasPhysicsFileName(path)) {
        return FileKind::PhysicsFile;
    }
    return hasJsonName(path) ? FileKind::Json : FileKind::GameExe;
}

StoredValues StoredValues::whole(const ParameterSet& values) {
    StoredValues stored;
    stored.values = values;
    for (const FieldInfo& field : kFields) {
        // Derived fields stay unmarked, so presentCount of a whole set is the number of stored
        // fields.
        stored.present[indexOf(field.id)] = field.stored;
    }
    return stored;
}

StoredValues StoredValues::whole(ConstRecords values) {
    return whole(ParameterSet{values.chassis, values.drivetrain, values.tires});
}

std::size_t StoredValues::presentCount() const {
    return static_cast<std::size_t>(std::count(present.begin(), present.end(), true));
}

std::optional<Value> StoredValues::value(const FieldInfo& field) const {
    if (!has(field.id)) {
        return std::nullopt;
    }
    return readValue(values.records(), field);
}

void StoredValues::store(const FieldInfo& field, const Value& value) {
    writeValue(values.records(), field, value);
    present[indexOf(field.id)] = true;
}

FileError readPhysicsFileValues(const QString& path, StoredValues& out, FileStamp* stamp) {
    out = StoredValues{};
    out.kind = FileKind::PhysicsFile;
    PhysicsFileLoad loaded;
    if (FileError error = LoadPhysicsFile(path, out.values.records(), loaded); !error.ok()) {
        return error;
    }
    out.ignoredBytes = loaded.ignoredBytes;
    if (stamp != nullptr) {
        *stamp = loaded.stamp;
    }
    // A 92-byte file holds 14 fields, so the first 14 ids in file order are marked. Each id is
    // translated to its own flag because the two orders differ.
    for (std::size_t i = 0; i < loaded.fieldsPresent; ++i) {
        out.present[indexOf(kPhysicsFileFields[i])] = true;
    }
    return {};
}

FileError readStoredValues(const QString& path, StoredValues& out, ExeFingerprint* fingerprint) {
    out = StoredValues{};
    if (fingerprint != nullptr) {
        *fingerprint = {};
    }
    switch (fileKindOf(path)) {
    case FileKind::PhysicsFile:
        return readPhysicsFileValues(path, out);
    case FileKind::Json:
        return readJsonPack(path, out);
    case FileKind::GameExe:
        break;
    }
    // The import goes into a local set, so a failed one leaves out empty, with no value marked
    // present.
    ParameterSet imported;
    if (FileError error = fingerprint != nullptr
                              ? ImportFromExe(path, imported.records(), *fingerprint)
                              : ImportFromExe(path, imported.records());
        !error.ok()) {
        return error;
    }
    out = StoredValues::whole(imported);
    return {};
}

void storePresentValues(const StoredValues& from, Records to) {
    for (const FieldInfo& field : kFields) {
        if (from.has(field.id)) {
            writeValue(to, field, readValue(from.values.records(), field));
        }
    }
}

TypedWeight typedWeight(const StoredValues& typed) {
    if (typed.has(FieldId::frontWeight)) {
        return TypedWeight::Front;
    }
    return typed.has(FieldId::rearWeight) ? TypedWeight::Rear : TypedWeight::None;
}

// The values must be in the records first, since the steps after it compute from them. With front
// 35.4 and rear 60 both given, the front wins and the rear becomes 64.6. With neither given, the
// weights already in the records stay.
void storeAsTyped(const StoredValues& typed, Records to) {
    storePresentValues(typed, to);
    recalcFromHumanPowerInRecord(to.drivetrain);
    syncEasyGripInRecord(to.tires);
    syncEasySlipAngleInRecord(to.tires);
    switch (typedWeight(typed)) {
    case TypedWeight::Front:
        applyFrontWeightInRecord(to.chassis);
        break;
    case TypedWeight::Rear:
        applyRearWeightInRecord(to.chassis);
        break;
    case TypedWeight::None:
        break;
    }
}

std::array<std::optional<Value>, kDerivedInputs.size()> derivedValues(const StoredValues& stored) {
    // The refresh works on a copy because it may rewrite stored fields too, such as the weights.
    ParameterSet refreshed = stored.values;
    refreshDerivedInRecords(refreshed.records());
    std::array<std::optional<Value>, kDerivedInputs.size()> result;
    for (std::size_t i = 0; i < kDerivedInputs.size(); ++i) {
        const DerivedInputs& d = kDerivedInputs[i];
        // An absent input is zero in the copy, so a result built on it would look like a real
        // value; it is left empty instead.
        if (std::all_of(d.inputs.begin(), d.inputs.end(),
                        [&stored](FieldId input) { return stored.has(input); })) {
            result[i] = readValue(refreshed.records(), fieldInfo(d.derived));
        }
    }
    return result;
}

} // namespace vantrel
