// Importing an executable of any bytes and length. The first byte chooses
// the image: the remaining bytes as they stand (short images, refused), or a
// synthetic image around the end of the map whose mapped values come from
// the input. An import either refuses and leaves the records alone, or takes
// every mapped value; writing the imported set back over the same image then
// changes no byte outside the map and no unconverted value by a single bit,
// and leaves write-only copies that agree with the values they copy.
// Whatever the bytes, the executable signature is found exactly where the
// format puts it.
#include "fuzz/fuzz_support.h"
#include "gamefile/exefingerprint.h"
#include "gamefile/exemap.h"
#include "gamefile/gameexe.h"
#include "model/bytes.h"
#include "model/derived.h"
#include "support/synthetic_exe.h"

#include <cstring>

namespace {

using namespace vantrel;

// Images from 64 bytes short of the map's end to 63 bytes beyond it.
constexpr qsizetype kLengthSpread = 64;

// Filler bytes with the mapped values of the current input written into
// them. One buffer serves every run, so that a run copies no megabytes; a
// value that does not fit the run's length gets its filler back.
QByteArray imageAroundMapEnd(fuzz::FuzzInput& input) {
    static const QByteArray filler = test::SyntheticExe(kExeMapEnd + kLengthSpread).bytes();
    static QByteArray buffer = filler;
    const qsizetype length = kExeMapEnd - kLengthSpread + input.takeByte() % (2 * kLengthSpread);
    for (const ExeMapEntry& entry : kExeMap) {
        char* at = buffer.data() + entry.offset;
        if (entry.offset + entry.width > length) {
            std::memcpy(at, filler.constData() + entry.offset, entry.width);
        } else if (entry.width == sizeof(std::int32_t)) {
            storeLittleEndian(at, input.takeInt32());
        } else {
            storeLittleEndian(at, input.takeDouble());
        }
    }
    return QByteArray::fromRawData(buffer.constData(), length);
}

// Every byte outside the mapped values is the same in both images, and so
// is every value that is copied without conversion. The map is sorted by
// offset, so the gaps lie between consecutive entries.
void checkPatchKeepsImage(const QByteArray& image, ConstRecords imported) {
    QByteArray patched(image.constData(), image.size());
    patchImage(patched, imported);
    FUZZ_CHECK(patched.size() == image.size());
    const QByteArrayView before(image);
    const QByteArrayView after(patched);
    qsizetype gapFrom = 0;
    for (const ExeMapEntry& entry : kExeMap) {
        const qsizetype gap = entry.offset - gapFrom;
        FUZZ_CHECK(after.sliced(gapFrom, gap) == before.sliced(gapFrom, gap));
        if (entry.importPosition != 0 && entry.conversion == ExeConversion::None) {
            FUZZ_CHECK(after.sliced(entry.offset, entry.width) ==
                       before.sliced(entry.offset, entry.width));
        }
        gapFrom = entry.offset + entry.width;
    }
    FUZZ_CHECK(after.sliced(gapFrom) == before.sliced(gapFrom));
    // Whatever the image held, the update leaves copies that agree.
    FUZZ_CHECK(fingerprintOfImage(patched).agrees());
}

// "MZ", then at the little-endian offset stored at 0x3C "PE\0\0", worked
// out here on its own.
bool hasSignature(const QByteArray& image) {
    constexpr qsizetype kOffsetAt = 0x3C;
    if (image.size() < kOffsetAt + 4 || !image.startsWith("MZ")) {
        return false;
    }
    std::uint64_t offset = 0;
    for (int i = 0; i < 4; ++i) {
        offset |= std::uint64_t(static_cast<unsigned char>(image[kOffsetAt + i])) << (8 * i);
    }
    return offset + 4 <= std::uint64_t(image.size()) &&
           std::memcmp(image.constData() + offset, "PE\0\0", 4) == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::FuzzInput input(data, size);
    const bool raw = input.takeByte() % 2 == 0;
    const QByteArray image =
        raw && size > 0 ? fuzz::toByteArray(data + 1, size - 1) : imageAroundMapEnd(input);
    const FileError signature = checkGameExeImage(image, QStringLiteral("gp3.exe"));
    FUZZ_CHECK(signature.ok() == hasSignature(image));
    FUZZ_CHECK(signature.ok() || signature.kind == FileErrorKind::NotGameExe);

    const ParameterSet before = test::factorySet();
    ParameterSet imported = before;

    const FileError error = importFromImage(image, QStringLiteral("gp3.exe"), imported.records());
    if (!error.ok()) {
        FUZZ_CHECK(error.kind == FileErrorKind::TooShort && image.size() < kExeMapEnd);
        FUZZ_CHECK(test::firstDifference(imported.records(), before.records()).empty());
        return 0;
    }
    FUZZ_CHECK(image.size() >= kExeMapEnd);
    for (const FieldInfo& field : kFields) {
        if (!field.stored) {
            FUZZ_CHECK(readValue(imported.records(), field) == readValue(before.records(), field));
        }
    }
    checkPatchKeepsImage(image, imported.records());

    const int slider = refreshDerivedInRecords(imported.records());
    FUZZ_CHECK(slider >= kWeightSliderMin && slider <= kWeightSliderMax);
    return 0;
}
