#include "gamefile/gameexe.h"

#include "gamefile/exemap.h"
#include "model/bytes.h"
#include "model/derived.h"
#include "model/fields.h"

#include <algorithm>
#include <utility>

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

// Reading on between two values costs no more than a second read as long as
// the gap is within one page of the disk.
constexpr std::int64_t kSpanGap = 4096;

constexpr bool mapIsByOffset() {
    for (std::size_t i = 1; i < kExeMap.size(); ++i) {
        if (kExeMap[i].offset < kExeMap[i - 1].offset + kExeMap[i - 1].width) {
            return false;
        }
    }
    return true;
}
static_assert(mapIsByOffset(), "the spans are gathered in one pass over the map");

// The parts of the file that hold the values the import reads.
std::vector<FileSpan> importSpans() {
    std::vector<FileSpan> spans;
    for (const ExeMapEntry& e : kExeMap) {
        if (e.importPosition == 0) {
            continue;
        }
        if (!spans.empty() && e.offset - (spans.back().offset + spans.back().length) < kSpanGap) {
            spans.back().length = e.offset + e.width - spans.back().offset;
        } else {
            spans.push_back({e.offset, e.width});
        }
    }
    return spans;
}

// The import spans' bytes, as an image of the whole file holds them.
class SpanImage {
public:
    SpanImage(std::vector<FileSpan> spans, std::vector<QByteArray> data)
        : m_spans(std::move(spans))
        , m_data(std::move(data)) {}

    // Zeroed spans, as a blank image of the file has them.
    static SpanImage blank() {
        std::vector<FileSpan> spans = importSpans();
        std::vector<QByteArray> data;
        for (const FileSpan& span : spans) {
            data.emplace_back(span.length, '\0');
        }
        return {std::move(spans), std::move(data)};
    }

    // The bytes of a read value.
    const char* valueAt(const ExeMapEntry& entry) const {
        for (std::size_t i = 0; i < m_spans.size(); ++i) {
            const std::int64_t start = entry.offset - m_spans[i].offset;
            if (start >= 0 && start + entry.width <= m_data[i].size()) {
                return m_data[i].constData() + start;
            }
        }
        Q_UNREACHABLE();
    }

    // Writes the part of the patch that falls into the spans.
    void patch(const FilePatch& patch) {
        for (std::size_t i = 0; i < m_spans.size(); ++i) {
            const qint64 from = std::max(patch.offset, m_spans[i].offset);
            const qint64 to =
                std::min(patch.offset + patch.bytes.size(), m_spans[i].offset + m_data[i].size());
            if (from < to) {
                m_data[i].replace(from - m_spans[i].offset, to - from,
                                  patch.bytes.constData() + (from - patch.offset), to - from);
            }
        }
    }

private:
    std::vector<FileSpan> m_spans;
    std::vector<QByteArray> m_data;
};

// Nothing can fail here: the values go straight in.
template <class ValueAt> void importValues(ValueAt valueAt, Records records) {
    for (const ExeMapEntry* entry : exeImportOrder()) {
        const FieldInfo& field = fieldInfo(entry->field);
        const Value stored = loadValue(valueAt(*entry), field.type);
        writeValue(records, field, fromFileValue(*entry, stored));
    }
}

} // namespace

FileError importFromImage(const QByteArray& image, const QString& path, Records records) {
    if (image.size() < kExeMapEnd) {
        return tooShort(path, image.size());
    }
    importValues([&image](const ExeMapEntry& entry) { return image.constData() + entry.offset; },
                 records);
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
    std::vector<FileSpan> spans = importSpans();
    FileSpansContent content = readFileSpans(path, spans);
    if (!content.error.ok()) {
        return content.error;
    }
    if (content.size < kExeMapEnd) {
        return tooShort(path, content.size);
    }
    const SpanImage image(std::move(spans), std::move(content.data));
    importValues([&image](const ExeMapEntry& entry) { return image.valueAt(entry); }, records);
    return {};
}

void importAfterUpdate(ConstRecords written, Records imported) {
    SpanImage image = SpanImage::blank();
    for (const FilePatch& patch : exePatches(written)) {
        image.patch(patch);
    }
    importValues([&image](const ExeMapEntry& entry) { return image.valueAt(entry); }, imported);
}

FileError UpdateExe(const QString& path, ConstRecords records) {
    return replaceWithPatchedCopy(path, exePatches(records), [&path](qint64 size) {
        return size < kExeMapEnd ? tooShort(path, size) : FileError{};
    });
}

} // namespace vantrel
