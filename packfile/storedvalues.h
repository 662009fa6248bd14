// Stored values as a file gives them: every value of a game executable, the
// fields a physics file's layout holds, or the values a pack names.
#pragma once

#include "fileio/fileio.h"
#include "gamefile/exefingerprint.h"
#include "model/derived.h"
#include "model/fields.h"
#include "model/parameters.h"

#include <QString>

#include <array>
#include <optional>
#include <string_view>

namespace vantrel {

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

    // Every stored value present, as an executable holds them.
    static StoredValues whole(const ParameterSet& values);
    static StoredValues whole(ConstRecords values);

    bool has(FieldId id) const { return present[static_cast<std::size_t>(id)]; }
    std::size_t presentCount() const;
    std::optional<Value> value(const FieldInfo& field) const;
    // Sets a value and marks it present, so that the two never part.
    void store(const FieldInfo& field, const Value& value);
};

// The fields the layout of the physics file at path holds, as stored;
// stamp (when given) gets the file as it was read.
FileError readPhysicsFileValues(const QString& path, StoredValues& out, FileStamp* stamp = nullptr);

// The stored values of the file at path, read as its kind (fileKindOf) is
// read. An executable: ImportFromExe alone, with no refresh, so that the
// values are the file's own (weights in percent). A physics file: the
// fields its layout holds. A pack: the values it gives. fingerprint (when
// given) gets whether an executable looks like the game; any other file
// agrees.
FileError readStoredValues(const QString& path, StoredValues& out,
                           ExeFingerprint* fingerprint = nullptr);

// Stores the present values into records, as a load of the file would.
void storePresentValues(const StoredValues& from, Records to);

// The weight field whose page operation values taken as typed run: the
// front weight's when they hold it (rear := 100 - front; the front keeps
// its bits), otherwise the rear weight's when they hold that (front := 100
// - rear), otherwise none.
enum class TypedWeight { None, Front, Rear };
TypedWeight typedWeight(const StoredValues& typed);

// The present values stored into records as if typed into the pages, each
// edit left in turn: the powers and torques follow the human powers, the
// easy-edit values their copies, and the weights typedWeight's operation.
// This is how a pack and typed values are taken; Load of a physics file
// runs RefreshDerived instead, which also rebuilds the front weight as
// 100 - (100 - front).
void storeAsTyped(const StoredValues& typed, Records to);

// The six derived values as the editor computes them from the shown values,
// in the order of kDerivedInputs; nothing where an input is absent.
std::array<std::optional<Value>, kDerivedInputs.size()> derivedValues(const StoredValues& stored);

} // namespace vantrel
