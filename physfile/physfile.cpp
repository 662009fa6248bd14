/*
 * Converts a parameter set to and from the bytes of a physics file. Saving encodes all the fields
 * and hands the bytes to replaceFile; loading reads at most one full layout, checks its length and
 * then stores the leading fields that length covers. Both directions walk kPhysicsFileFields and
 * advance by each field's width, so that table alone fixes the offsets. The table of accepted
 * lengths is checked against it at compile time.
 */
#include "physfile/physfile.h"

#include "model/bytes.h"

#include <QStringList>

namespace vantrel {
namespace {

constexpr qint64 bytesOfLeadingFields(std::size_t count) {
    qint64 bytes = 0;
    for (std::size_t i = 0; i < count; ++i) {
        bytes += static_cast<qint64>(valueWidth(fieldInfo(kPhysicsFileFields[i]).type));
    }
    return bytes;
}

// Ties the byte counts to the field order: the 14 fields of the base block are five int32 and nine
// doubles, 20 + 72 = 92 bytes. Moving or retyping a field so that a block's size changes stops the
// build.
constexpr bool layoutsEndBetweenFields() {
    for (const PhysicsLayout& layout : kPhysicsLayouts) {
        if (bytesOfLeadingFields(layout.fields) != layout.bytes) {
            return false;
        }
    }
    return kPhysicsLayouts.back().bytes == kPhysicsFileSize &&
           kPhysicsLayouts.back().fields == kPhysicsFileFields.size();
}
static_assert(layoutsEndBetweenFields());

// "0, 92, 156, or 188 and more"
QString layoutLengths() {
    QStringList lengths;
    for (const PhysicsLayout& layout : kPhysicsLayouts) {
        lengths << QString::number(layout.bytes);
    }
    lengths.back() = QStringLiteral("or %1 and more").arg(lengths.back());
    return lengths.join(QStringLiteral(", "));
}

} // namespace

bool hasPhysicsFileName(const QString& path) {
    return path.endsWith(QLatin1String(kPhysicsFileExtension), Qt::CaseInsensitive);
}

QString physicsFileSuffix() {
    return QString::fromLatin1(kPhysicsFileExtension + 1);
}

QString physicsFileFilter() {
    return QStringLiteral("Physics Files (*%1)").arg(QLatin1String(kPhysicsFileExtension));
}

std::optional<std::size_t> physicsFieldsPresent(qint64 length) {
    // Lengths from 188 up count as complete, so 200 bytes give 26 fields. Below that only an exact
    // match counts: 0 gives no fields, 100 gives nothing.
    if (length >= kPhysicsFileSize) {
        return kPhysicsFileFields.size();
    }
    for (const PhysicsLayout& layout : kPhysicsLayouts) {
        if (layout.bytes == length) {
            return layout.fields;
        }
    }
    return std::nullopt;
}

QByteArray encodePhysicsFile(ConstRecords records) {
    QByteArray data(kPhysicsFileSize, '\0');
    qsizetype offset = 0;
    for (FieldId id : kPhysicsFileFields) {
        const FieldInfo& field = fieldInfo(id);
        // Values are packed without padding: the int32 at offset 0 puts the next field, a double,
        // at offset 4.
        storeValue(data.data() + offset, readValue(records, field));
        offset += static_cast<qsizetype>(valueWidth(field.type));
    }
    return data;
}

FileError decodePhysicsFile(const QByteArray& data, const QString& path, Records records) {
    // The length is judged before the first write, so a refused file leaves the records untouched.
    const std::optional<std::size_t> present = physicsFieldsPresent(data.size());
    if (!present) {
        return makeFileError(
            FileErrorKind::DamagedLength, path,
            QStringLiteral("damaged physics file: %1 bytes is not one of the lengths of the "
                           "format (%2)")
                .arg(data.size())
                .arg(layoutLengths()));
    }
    qsizetype offset = 0;
    for (std::size_t i = 0; i < *present; ++i) {
        const FieldInfo& field = fieldInfo(kPhysicsFileFields[i]);
        writeValue(records, field, loadValue(data.constData() + offset, field.type));
        offset += static_cast<qsizetype>(valueWidth(field.type));
    }
    return {};
}

FileError SavePhysicsFile(const QString& path, ConstRecords records, const SaveOptions& options) {
    return replaceFile(path, encodePhysicsFile(records), ReplacePolicy::CreateOrReplace,
                       {&kReplaceablePhysicsFile, options.dryRun, options.readAs});
}

FileError LoadPhysicsFile(const QString& path, Records records) {
    PhysicsFileLoad loaded;
    return LoadPhysicsFile(path, records, loaded);
}

FileError LoadPhysicsFile(const QString& path, Records records, PhysicsFileLoad& loaded) {
    const FileContent content = readFile(path, kPhysicsFileSize);
    if (!content.error.ok()) {
        return content.error;
    }
    // A file shorter than the full layout was read whole; of a longer one
    // the bytes past the layout are ignored.
    if (FileError error = decodePhysicsFile(content.data, path, records); !error.ok()) {
        return error;
    }
    // The length has just passed the same check in decodePhysicsFile, so the optional holds a
    // value here. For a 200-byte file, 188 bytes are decoded and 12 are reported as ignored.
    loaded = {*physicsFieldsPresent(content.data.size()), content.size - content.data.size(),
              content.stamp};
    return {};
}

} // namespace vantrel
