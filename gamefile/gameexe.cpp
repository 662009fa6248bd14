#include "gamefile/gameexe.h"

#include "gamefile/exemap.h"
#include "model/bytes.h"
#include "model/derived.h"
#include "model/fields.h"

#include <QDir>
#include <QFileInfo>
#include <QtEndian>

#include <functional>
#include <optional>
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

// The value at an entry of the map, as the import takes it.
Value valueAtEntry(const ExeMapEntry& entry, const char* bytes) {
    return fromFileValue(entry, loadValue(bytes, fieldInfo(entry.field).type));
}

std::size_t indexInMap(const ExeMapEntry& entry) {
    return static_cast<std::size_t>(&entry - kExeMap.data());
}

FileError tooShort(const QString& path, qint64 size) {
    return makeFileError(
        FileErrorKind::TooShort, path,
        QStringLiteral("too short to be the game executable: it has %1 bytes, and the parameters "
                       "reach to byte %2")
            .arg(size)
            .arg(kExeMapEnd));
}

// --- The executable signature ---

constexpr qint64 kPeOffsetWidth = 4;
constexpr QByteArrayView kPeBytes(kPeSignature, sizeof kPeSignature);

// Reads part of the file being checked.
using ReadAt = std::function<FileContent(qint64 offset, qint64 length)>;

FileError notGameExe(const QString& path, const QString& why) {
    return makeFileError(FileErrorKind::NotGameExe, path,
                         QStringLiteral("is not a game executable (%1)").arg(why));
}

FileError signatureError(const QString& path, const ReadAt& readAt) {
    const FileContent head = readAt(0, kPeOffsetAt + kPeOffsetWidth);
    if (!head.error.ok()) {
        return head.error;
    }
    if (!head.data.startsWith(kMzSignature)) {
        return notGameExe(path, QStringLiteral("it does not start with the executable signature "
                                               "MZ"));
    }
    if (head.data.size() < kPeOffsetAt + kPeOffsetWidth) {
        return notGameExe(path, QStringLiteral("it ends before the offset of its PE header"));
    }
    const qint64 peOffset = qFromLittleEndian<quint32>(head.data.constData() + kPeOffsetAt);
    if (peOffset + kPeBytes.size() > head.size) {
        return notGameExe(path, QStringLiteral("the offset of its PE header, %1, points past its "
                                               "end at %2")
                                    .arg(peOffset)
                                    .arg(head.size));
    }
    const FileContent pe = readAt(peOffset, kPeBytes.size());
    if (!pe.error.ok()) {
        return pe.error;
    }
    if (pe.data != kPeBytes) {
        return notGameExe(
            path, QStringLiteral("there is no PE header where its offset points, at byte %1")
                      .arg(peOffset));
    }
    return {};
}

ReadAt readerOf(const SourceFile& file) {
    return [&file](qint64 offset, qint64 length) { return file.read(offset, length); };
}

ReadAt readerOf(const QByteArray& image) {
    return [&image](qint64 offset, qint64 length) {
        return FileContent{image.mid(offset, length), image.size(), {}, {}};
    };
}

// --- The safety copy ---

QString native(const QString& path) {
    return QDir::toNativeSeparators(path);
}

// Whether the file of size bytes is a game executable at all.
FileError gameExeError(const QString& path, qint64 size, const ReadAt& readAt) {
    if (size < kExeMapEnd) {
        return tooShort(path, size);
    }
    return signatureError(path, readAt);
}

// No update changes the length, so a copy of another length than the
// executable's (exeSize) is a copy of another file.
FileError otherLengthError(const QString& copy, qint64 copySize, const QString& exePath,
                           qint64 exeSize) {
    if (exeSize == copySize) {
        return {};
    }
    return makeFileError(FileErrorKind::NotGameExe, copy,
                         QStringLiteral("is not a copy of %1: it has %2 bytes and %1 has %3")
                             .arg(native(exePath))
                             .arg(copySize)
                             .arg(exeSize));
}

// An update goes ahead only with a safety copy that could restore the file:
// none yet (the update makes it), or one restore would take. Anything else
// with that name is left alone, and the update refused, since the user would
// otherwise be left with no true copy to go back to.
FileError keptCopyError(const QString& copy, const SourceFile& kept, const QString& exePath,
                        qint64 exeSize) {
    if (FileError error = gameExeError(copy, kept.size(), readerOf(kept)); !error.ok()) {
        return error;
    }
    return otherLengthError(copy, kept.size(), exePath, exeSize);
}

// A safety copy that is there but cannot be read now (held by another
// program, or not readable by this user) may well be the true one: moved
// away, the next update would keep the file as it is now instead.
FileError copyUnreadable(const FileError& error, const QString& path, const QString& copy) {
    return makeFileError(error.kind, path,
                         QStringLiteral("its safety copy %1 cannot be read now: %2; close the "
                                        "program that holds it (or give this user access to it) "
                                        "and try again; nothing was written")
                             .arg(native(copy), error.reason));
}

bool isUnreadable(const FileError& error) {
    return error.kind == FileErrorKind::CannotOpen || error.kind == FileErrorKind::ReadFailed;
}

// An error of the safety copy, as the update of the executable reports it:
// one that is there and could not restore it must be moved away; one that
// cannot be read now must be let go; one that could not be made leaves the
// executable as it was.
FileError updateError(const FileError& error, const QString& path, const QString& copy) {
    if (error.path != copy) {
        return error;
    }
    if (isUnreadable(error)) {
        return copyUnreadable(error, path, copy);
    }
    switch (error.kind) {
    case FileErrorKind::NotOwnFile:
    case FileErrorKind::TooShort:
    case FileErrorKind::NotGameExe:
        return makeFileError(FileErrorKind::NotGameExe, path,
                             QStringLiteral("its safety copy could not restore it: %1; move that "
                                            "file away and the next update makes a new one; "
                                            "nothing was written")
                                 .arg(error.message()));
    default:
        return makeFileError(error.kind, path,
                             QStringLiteral("could not make the safety copy %1: %2; nothing was "
                                            "written")
                                 .arg(native(copy), error.reason));
    }
}

// An update that made the safety copy and then failed has written that
// copy, and only that: gp3.exe is as it was.
FileError copyMadeThenRefused(const FileError& error, const QString& path, const QString& copy) {
    QString reason = error.path == path ? error.reason : error.message();
    const QLatin1String nothing("; nothing was written");
    if (reason.endsWith(nothing)) {
        reason.chop(nothing.size());
    }
    return makeFileError(error.kind, path,
                         QStringLiteral("made the safety copy %1, which is kept; then %2; %3 was "
                                        "left as it was")
                             .arg(native(copy), reason, native(QFileInfo(path).fileName())));
}

// The safety copy is the one file Vantrel never writes into, in any case of
// its letters.
FileError safetyCopyTargetError(const QString& path) {
    if (!path.endsWith(QLatin1String(kSafetyCopySuffix), Qt::CaseInsensitive)) {
        return {};
    }
    return makeFileError(FileErrorKind::NotWritable, path,
                         QStringLiteral("is a safety copy (its name ends in %1), which Vantrel "
                                        "never writes into; restore puts it back; nothing was "
                                        "written")
                             .arg(QLatin1String(kSafetyCopySuffix)));
}

// The restore's checks of the copy, on the file that is then copied.
FileError restoreError(const QString& path, const QString& copy, const SourceFile& from,
                       const SourceFile* target) {
    if (FileError error = gameExeError(copy, from.size(), readerOf(from)); !error.ok()) {
        return error;
    }
    if (target == nullptr) {
        return {}; // gp3.exe is gone: the copy makes it anew
    }
    FileError error = otherLengthError(copy, from.size(), path, target->size());
    if (!error.ok()) {
        // A damaged gp3.exe may have another length; the user may still want it back.
        error.reason +=
            QStringLiteral(" (to restore it all the same, move %1 away first)").arg(native(path));
    }
    return error;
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

// The parts of the file that hold the mapped values: those the import
// reads, and the write-only ones its fingerprint compares with them.
std::vector<FileSpan> importSpans() {
    std::vector<FileSpan> spans;
    for (const ExeMapEntry& e : kExeMap) {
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

    // The bytes of a mapped value.
    const char* valueAt(const ExeMapEntry& entry) const;
    // The bytes of every mapped value, into reading.
    void keepValues(ExeReading& reading) const {
        for (const ExeMapEntry& entry : kExeMap) {
            reading.values[indexInMap(entry)] = QByteArray(valueAt(entry), entry.width);
        }
    }

private:
    std::vector<FileSpan> m_spans;
    std::vector<QByteArray> m_data;
};

const char* SpanImage::valueAt(const ExeMapEntry& entry) const {
    for (std::size_t i = 0; i < m_spans.size(); ++i) {
        const std::int64_t start = entry.offset - m_spans[i].offset;
        if (start >= 0 && start + entry.width <= m_data[i].size()) {
            return m_data[i].constData() + start;
        }
    }
    Q_UNREACHABLE();
}

// The import spans of one open file.
FileError readSpanImage(const SourceFile& file, std::optional<SpanImage>& image) {
    std::vector<FileSpan> spans = importSpans();
    std::vector<QByteArray> data;
    for (const FileSpan& span : spans) {
        FileContent read = file.read(span.offset, span.length);
        if (!read.error.ok()) {
            return read.error;
        }
        data.push_back(std::move(read.data));
    }
    image.emplace(std::move(spans), std::move(data));
    return {};
}

// The update writes the values the user was shown over the file as it is
// now: another program's bytes elsewhere stay, but a value it changed since
// must not be overwritten unseen.
FileError valuesChangedError(const QString& path, const SourceFile& file,
                             const ExeReading& holding) {
    std::optional<SpanImage> image;
    if (FileError error = readSpanImage(file, image); !error.ok()) {
        return error;
    }
    ExeReading now;
    image->keepValues(now);
    if (now.values == holding.values) {
        return {};
    }
    return makeFileError(FileErrorKind::Changed, path,
                         QStringLiteral("another program changed its values since Update read "
                                        "them; nothing was written"));
}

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

namespace {

FileError importWithFingerprint(const QString& path, Records records, FileStamp* stamp,
                                ExeFingerprint* fingerprint, ExeReading* reading = nullptr) {
    std::vector<FileSpan> spans = importSpans();
    FileSpansContent content = readFileSpans(path, spans);
    if (!content.error.ok()) {
        return content.error;
    }
    if (stamp != nullptr) {
        *stamp = content.stamp;
    }
    if (content.size < kExeMapEnd) {
        return tooShort(path, content.size);
    }
    const SpanImage image(std::move(spans), std::move(content.data));
    const auto valueAt = [&image](const ExeMapEntry& entry) { return image.valueAt(entry); };
    importValues(valueAt, records);
    if (fingerprint != nullptr) {
        *fingerprint = fingerprintOf(valueAt, records);
    }
    if (reading != nullptr) {
        image.keepValues(*reading);
        reading->stamp = content.stamp;
    }
    return {};
}

} // namespace

FileError ImportFromExe(const QString& path, Records records, FileStamp* stamp) {
    return importWithFingerprint(path, records, stamp, nullptr);
}

FileError ImportFromExe(const QString& path, Records records, ExeFingerprint& fingerprint,
                        ExeReading* reading) {
    return importWithFingerprint(path, records, nullptr, &fingerprint, reading);
}

FileError readExeFingerprint(const QString& path, ExeFingerprint& fingerprint,
                             ExeReading* reading) {
    ParameterSet scratch;
    return ImportFromExe(path, scratch.records(), fingerprint, reading);
}

std::vector<ExeValueChange> exeValueChanges(const ExeReading& read, const ExeReading& now,
                                            ConstRecords written) {
    const std::vector<FilePatch> patches = exePatches(written);
    std::vector<ExeValueChange> changes;
    std::size_t step = 0;
    for (const ExeMapEntry* entry : exeUpdateOrder()) {
        const QByteArray& before = read.values[indexInMap(*entry)];
        const QByteArray& after = now.values[indexInMap(*entry)];
        if (before != after) {
            changes.push_back({entry, valueAtEntry(*entry, before.constData()),
                               valueAtEntry(*entry, after.constData()),
                               valueAtEntry(*entry, patches[step].bytes.constData())});
        }
        ++step;
    }
    return changes;
}

QString exeValueName(const ExeMapEntry& entry) {
    const QString label = QString::fromUtf8(fieldInfo(entry.field).label);
    switch (entry.conversion) {
    case ExeConversion::RevScale16800:
        return QStringLiteral("%1 scaled to %2").arg(label).arg(kRev16800);
    case ExeConversion::RevScale17000:
        return QStringLiteral("%1 scaled to %2").arg(label).arg(kRev17000);
    case ExeConversion::None:
    case ExeConversion::WeightScale:
        break;
    }
    return entry.importPosition == 0 ? QStringLiteral("%1 (second copy)").arg(label) : label;
}

bool updateChangesNothing(const ExeReading& reading, ConstRecords records) {
    const std::vector<FilePatch> patches = exePatches(records);
    std::size_t step = 0;
    for (const ExeMapEntry* entry : exeUpdateOrder()) {
        if (patches[step++].bytes != reading.values[indexInMap(*entry)]) {
            return false;
        }
    }
    return true;
}

void importAfterUpdate(ConstRecords written, Records imported) {
    // The import reads only entries of the map and the update writes them
    // all, so every byte read is the update's and the rest may as well be
    // zero. Reaching the map's end, the image is never refused as too short.
    QByteArray image(kExeMapEnd, '\0');
    patchImage(image, written);
    [[maybe_unused]] const FileError error = importFromImage(image, {}, imported);
    Q_ASSERT(error.ok());
}

QString safetyCopyPath(const QString& exePath) {
    return keptCopyPath(exePath, QLatin1String(kSafetyCopySuffix));
}

FileError checkGameExe(const QString& path) {
    return readOpenFile(
        path, [&path](const SourceFile& file) { return signatureError(path, readerOf(file)); });
}

FileError checkGameExeImage(const QByteArray& image, const QString& path) {
    return signatureError(path, readerOf(image));
}

FileError importForUpdate(const QString& path, Records records, ExeReading& reading) {
    return readOpenFile(
        path,
        [&](const SourceFile& file) {
            if (FileError error = gameExeError(path, file.size(), readerOf(file)); !error.ok()) {
                return error;
            }
            std::optional<SpanImage> image;
            if (FileError error = readSpanImage(file, image); !error.ok()) {
                return error;
            }
            importValues([&image](const ExeMapEntry& entry) { return image->valueAt(entry); },
                         records);
            image->keepValues(reading);
            return FileError{};
        },
        &reading.stamp);
}

FileError UpdateExe(const QString& path, ConstRecords records, const UpdateOptions& options,
                    UpdateResult* result) {
    if (result != nullptr) {
        *result = {};
    }
    if (FileError error = safetyCopyTargetError(path); !error.ok()) {
        return error;
    }
    qint64 exeSize = 0;
    PatchedCopyPlan plan;
    plan.patches = exePatches(records);
    plan.check = [&](const SourceFile& file) {
        exeSize = file.size();
        if (FileError error = gameExeError(path, file.size(), readerOf(file)); !error.ok()) {
            return error;
        }
        return options.holding != nullptr ? valuesChangedError(path, file, *options.holding)
                                          : FileError{};
    };
    plan.keepOriginalSuffix = QLatin1String(kSafetyCopySuffix);
    plan.checkKept = [&](const QString& copy, const SourceFile& kept) {
        return keptCopyError(copy, kept, path, exeSize);
    };
    plan.readAs = options.readAs;
    plan.dryRun = options.dryRun;
    PatchedCopyResult copied;
    const FileError error = replaceWithPatchedCopy(path, plan, &copied);
    if (result != nullptr && copied.originalKept) {
        result->safetyCopyMade = copied.keptCopy;
    }
    if (result != nullptr && copied.written.isSet()) {
        result->written.stamp = copied.written;
        for (std::size_t step = 0; step < plan.patches.size(); ++step) {
            result->written.values[indexInMap(*exeUpdateOrder()[step])] = plan.patches[step].bytes;
        }
    }
    if (copied.originalKept && !options.dryRun && !error.ok() &&
        error.kind != FileErrorKind::NotDurable) {
        return copyMadeThenRefused(error, path, copied.keptCopy);
    }
    return updateError(error, path, copied.keptCopy);
}

FileError checkUpdate(const QString& path) {
    return UpdateExe(path, ParameterSet().records(), {.dryRun = true});
}

FileError restoreExe(const QString& path, const RestoreOptions& options) {
    QString copy;
    FileError error = replaceWithKeptCopy(
        path, QLatin1String(kSafetyCopySuffix),
        [&](const QString& from, const SourceFile& kept, const SourceFile* target) {
            return restoreError(path, from, kept, target);
        },
        options.dryRun, &copy);
    if (error.kind == FileErrorKind::NotFound && !copy.isEmpty() && error.path == copy) {
        return makeFileError(FileErrorKind::NotFound, copy,
                             QStringLiteral("no such file: there is no safety copy to restore "
                                            "%1 from (the first update makes it)")
                                 .arg(native(path)));
    }
    if (isUnreadable(error) && !copy.isEmpty() && error.path == copy) {
        return copyUnreadable(error, path, copy);
    }
    return error;
}

FileError checkRestore(const QString& path) {
    return restoreExe(path, {.dryRun = true});
}

} // namespace vantrel
