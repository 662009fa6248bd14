// The stored values of a file as the command line reads them: from a game
// executable as the import reads them, from a physics file as stored.
#pragma once

#include "fileio/fileio.h"
#include "gamefile/exefingerprint.h"
#include "model/fields.h"
#include "model/parameters.h"

#include <QString>

#include <array>
#include <optional>
#include <string_view>

namespace vantrel::cli {

enum class FileKind { GameExe, PhysicsFile, Json };

// A name ending in ".qvp" (any case) is a physics file, one ending in
// ".json" a pack of values in JSON; any other a game executable.
FileKind fileKindOf(const QString& path);

// The field whose key (fieldKey) this is, or nothing.
const FieldInfo* fieldWithKey(std::string_view key);

struct StoredValues {
    FileKind kind = FileKind::GameExe;
    ParameterSet values;                     // absent fields stay zero
    std::array<bool, kFieldCount> present{}; // by FieldId; derived fields never
    qint64 ignoredBytes = 0;                 // of a physics file, past its full layout
    ExeFingerprint fingerprint;              // of a game executable

    // Every stored value present, as an executable holds them.
    static StoredValues whole(const ParameterSet& values);

    bool has(FieldId id) const { return present[static_cast<std::size_t>(id)]; }
    std::size_t presentCount() const;
    std::optional<Value> value(const FieldInfo& field) const;
    // Sets a value and marks it present, so that the two never part.
    void store(const FieldInfo& field, const Value& value);
};

// An executable: ImportFromExe alone, with no refresh, so that the values
// are the file's own (weights in percent). A physics file: the fields its
// layout holds. A pack: the values it gives.
FileError readStoredValues(const QString& path, StoredValues& out);

// Stores the present values into records, as a load of the file would.
void storePresentValues(const StoredValues& from, Records to);

// A derived value and the stored values it is computed from.
struct DerivedInputs {
    FieldId derived;
    std::array<FieldId, 2> inputs; // the same field twice where there is one
};

inline constexpr std::array<DerivedInputs, 6> kDerivedInputs{{
    {FieldId::actualRacePower, {FieldId::humanRacePower, FieldId::maxRpm}},
    {FieldId::actualQualyPower, {FieldId::humanQualyPower, FieldId::maxRpm}},
    {FieldId::maxRaceTorque, {FieldId::humanRacePower, FieldId::humanRacePower}},
    {FieldId::maxQualyTorque, {FieldId::humanQualyPower, FieldId::humanQualyPower}},
    {FieldId::easyGrip, {FieldId::frontLatGrip, FieldId::frontLatGrip}},
    {FieldId::easySlipAngle, {FieldId::rearSlipAngle, FieldId::rearSlipAngle}},
}};

const DerivedInputs& derivedInputs(FieldId derived);

// The six derived values as the editor computes them from the shown values,
// in the order of kDerivedInputs; nothing where an input is absent.
std::array<std::optional<Value>, kDerivedInputs.size()> derivedValues(const StoredValues& stored);

} // namespace vantrel::cli
