// Loading a physics file of any bytes and length: either it is refused and
// the records are untouched, or exactly the fields the file holds are taken
// bit for bit and every other field keeps its value.
#include "fuzz/fuzz_support.h"
#include "model/derived.h"
#include "physfile/physfile.h"
#include "support/synthetic_exe.h"

#include <algorithm>

namespace {

using namespace vantrel;

qsizetype bytesOfFields(std::size_t fields) {
    const auto layout =
        std::find_if(kPhysicsLayouts.begin(), kPhysicsLayouts.end(),
                     [fields](const PhysicsLayout& l) { return l.fields == fields; });
    FUZZ_CHECK(layout != kPhysicsLayouts.end());
    return static_cast<qsizetype>(layout->bytes);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray file = fuzz::toByteArray(data, size);
    const ParameterSet before = test::factorySet();
    ParameterSet loaded = before;

    const FileError error = decodePhysicsFile(file, QStringLiteral("fuzz.qvp"), loaded.records());
    const std::optional<std::size_t> present = physicsFieldsPresent(file.size());
    if (!error.ok()) {
        FUZZ_CHECK(error.kind == FileErrorKind::DamagedLength && !present);
        FUZZ_CHECK(test::firstDifference(loaded.records(), before.records()).empty());
        return 0;
    }
    FUZZ_CHECK(present.has_value());

    // Re-encoding gives back the bytes of the fields present and, after
    // them, the fields as they were before the load.
    const qsizetype held = bytesOfFields(*present);
    const QByteArray reencoded = encodePhysicsFile(loaded.records());
    FUZZ_CHECK(reencoded.first(held) == file.first(held));
    FUZZ_CHECK(reencoded.sliced(held) == encodePhysicsFile(before.records()).sliced(held));
    for (const FieldInfo& field : kFields) {
        if (!field.stored) {
            FUZZ_CHECK(readValue(loaded.records(), field) == readValue(before.records(), field));
        }
    }

    const int slider = refreshDerivedInRecords(loaded.records());
    FUZZ_CHECK(slider >= kWeightSliderMin && slider <= kWeightSliderMax);
    return 0;
}
