#include "physfile/physfile.h"

#include "fileio/bytes.h"

namespace vantrel {
namespace {

constexpr qint64 bytesOfLeadingFields(std::size_t count) {
    qint64 bytes = 0;
    for (std::size_t i = 0; i < count; ++i) {
        bytes += static_cast<qint64>(valueWidth(fieldInfo(kPhysicsFileFields[i]).type));
    }
    return bytes;
}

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

} // namespace

std::optional<std::size_t> physicsFieldsPresent(qint64 length) {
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
        storeValue(data.data() + offset, readValue(records, field));
        offset += static_cast<qsizetype>(valueWidth(field.type));
    }
    return data;
}

FileError decodePhysicsFile(const QByteArray& data, const QString& path, Records records) {
    const std::optional<std::size_t> present = physicsFieldsPresent(data.size());
    if (!present) {
        return makeFileError(
            FileErrorKind::DamagedLength, path,
            QStringLiteral("damaged physics file: %1 bytes is no length of the format (0, 92, "
                           "156, or 188 and more); it ends inside a value")
                .arg(data.size()));
    }
    qsizetype offset = 0;
    for (std::size_t i = 0; i < *present; ++i) {
        const FieldInfo& field = fieldInfo(kPhysicsFileFields[i]);
        writeValue(records, field, loadValue(data.constData() + offset, field.type));
        offset += static_cast<qsizetype>(valueWidth(field.type));
    }
    return {};
}

FileError SavePhysicsFile(ConstRecords records, const QString& path) {
    return replaceFile(path, encodePhysicsFile(records), ReplacePolicy::CreateOrReplace);
}

FileError LoadPhysicsFile(Records records, const QString& path) {
    const FileContent content = readFile(path, kPhysicsFileSize);
    if (!content.error.ok()) {
        return content.error;
    }
    // A file shorter than the full layout was read whole; of a longer one
    // the bytes past the layout are ignored.
    return decodePhysicsFile(content.data, path, records);
}

} // namespace vantrel
