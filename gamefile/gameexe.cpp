#include "gamefile/gameexe.h"

#include "gamefile/exemap.h"
#include "model/bytes.h"
#include "model/derived.h"
#include "model/fields.h"

namespace vantrel {
namespace {

// The file keeps the weights on a scale of 25; the records in percent.
constexpr double kWeightFileScale = 25;
// Max rpm is given at the engine's reference rpm; two copies are scaled to
// 16800 and 17000.
constexpr double kRev16800 = 16800;
constexpr double kRev17000 = 17000;

Value toFileValue(const ExeMapEntry& entry, Value member) {
    const auto scaled = [&member](auto convert) -> Value {
        return convert(std::get<double>(member));
    };
    switch (entry.conversion) {
    case ExeConversion::None:
        return member;
    case ExeConversion::WeightScale:
        return scaled([](double percent) { return percent / kPercent * kWeightFileScale; });
    case ExeConversion::RevScale16800:
        return scaled([](double rpm) { return rpm * kRev16800 / engine::kReferenceRpm; });
    case ExeConversion::RevScale17000:
        return scaled([](double rpm) { return rpm * kRev17000 / engine::kReferenceRpm; });
    }
    return member;
}

Value fromFileValue(const ExeMapEntry& entry, Value stored) {
    if (entry.conversion == ExeConversion::WeightScale) {
        return std::get<double>(stored) / kWeightFileScale * kPercent;
    }
    return stored;
}

FileError tooShort(const QString& path, qint64 size) {
    return makeFileError(
        FileErrorKind::TooShort, path,
        QStringLiteral("too short to be the game executable: it has %1 bytes, and the parameters "
                       "reach to byte %2")
            .arg(size)
            .arg(kExeMapEnd));
}

} // namespace

FileError importFromImage(const QByteArray& image, const QString& path, Records records) {
    if (image.size() < kExeMapEnd) {
        return tooShort(path, image.size());
    }
    // Nothing can fail past the length check: the values go straight in.
    for (const ExeMapEntry* entry : exeImportOrder()) {
        const FieldInfo& field = fieldInfo(entry->field);
        const Value stored = loadValue(image.constData() + entry->offset, field.type);
        writeValue(records, field, fromFileValue(*entry, stored));
    }
    return {};
}

std::vector<FilePatch> exePatches(ConstRecords records) {
    std::vector<FilePatch> patches;
    patches.reserve(kExeWriteCount);
    for (const ExeMapEntry* entry : exeUpdateOrder()) {
        const Value member = readValue(records, fieldInfo(entry->field));
        QByteArray bytes(entry->width, '\0');
        storeValue(bytes.data(), toFileValue(*entry, member));
        patches.push_back({entry->offset, bytes});
    }
    return patches;
}

void patchImage(QByteArray& image, ConstRecords records) {
    Q_ASSERT(image.size() >= kExeMapEnd);
    for (const FilePatch& patch : exePatches(records)) {
        image.replace(patch.offset, patch.bytes.size(), patch.bytes);
    }
}

FileError ImportFromExe(const QString& path, Records records) {
    const FileContent content = readFile(path, kExeMapEnd);
    if (!content.error.ok()) {
        return content.error;
    }
    return importFromImage(content.data, path, records);
}

FileError UpdateExe(const QString& path, ConstRecords records) {
    return replaceWithPatchedCopy(path, exePatches(records), [&path](qint64 size) {
        return size < kExeMapEnd ? tooShort(path, size) : FileError{};
    });
}

} // namespace vantrel
