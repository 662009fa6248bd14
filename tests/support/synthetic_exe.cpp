#include "support/synthetic_exe.h"

#include "model/defaults.h"
#include "model/derived.h"
#include "model/fields.h"

#include <QFile>

#include <bit>
#include <cstring>

namespace vantrel::test {
namespace {

template <class T> void putLittleEndian(QByteArray& image, qint64 offset, T value) {
    using Bits = std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>;
    const auto bits = std::bit_cast<Bits>(value);
    for (std::size_t i = 0; i < sizeof(T); ++i) {
        image[offset + static_cast<qint64>(i)] = static_cast<char>(bits >> (8 * i));
    }
}

template <class T> T getLittleEndian(const QByteArray& image, qint64 offset) {
    using Bits = std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>;
    Bits bits = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i) {
        bits |=
            static_cast<Bits>(static_cast<unsigned char>(image[offset + static_cast<qint64>(i)]))
            << (8 * i);
    }
    return std::bit_cast<T>(bits);
}

} // namespace

SyntheticExe::SyntheticExe(qint64 size, std::uint32_t seed)
    : m_bytes(size, '\0') {
    std::uint32_t state = seed * 2654435761u + 1;
    for (char& byte : m_bytes) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        byte = static_cast<char>(state & 0xFF);
    }
}

SyntheticExe& SyntheticExe::putInt32(qint64 offset, std::int32_t value) {
    putLittleEndian(m_bytes, offset, value);
    return *this;
}

SyntheticExe& SyntheticExe::putDouble(qint64 offset, double value) {
    putLittleEndian(m_bytes, offset, value);
    return *this;
}

SyntheticExe& SyntheticExe::putStoredValues(ConstRecords r) {
    const ChassisRecord& c = r.chassis;
    const DrivetrainRecord& d = r.drivetrain;
    const TireRecord& t = r.tires;
    putInt32(229163, d.m_humanRacePower).putInt32(229170, d.m_humanQualyPower);
    putDouble(1241472, c.m_downforceDragRatio).putDouble(1241544, d.m_maxRpm);
    putDouble(1241568, d.m_flywheelInertia).putDouble(1241576, d.m_finalDrive);
    putDouble(1241584, c.m_rearWeight / 100 * 25).putDouble(1241592, c.m_frontWeight / 100 * 25);
    putDouble(1241616, c.m_brakingForce).putDouble(1241656, c.m_cogHeight);
    putDouble(1241680, c.m_wheelbase).putDouble(1241688, c.m_frontTrack);
    putDouble(1241696, c.m_rearTrack).putDouble(1241720, c.m_mass);
    putDouble(1241744, c.m_inertiaX).putDouble(1241752, c.m_inertiaY);
    putDouble(1241760, c.m_inertiaZ).putDouble(1243672, t.m_rearLatGrip);
    putDouble(1243688, t.m_rearSlipAngle).putDouble(1243816, t.m_rearLongGrip);
    putDouble(1244224, t.m_frontLatGrip).putDouble(1244240, t.m_frontSlipAngle);
    putDouble(1244368, t.m_frontLongGrip).putInt32(1249636, d.m_upshiftPenalty);
    putInt32(1249664, c.m_mechanicalGrip).putInt32(1249672, c.m_downforceCoef);
    return *this;
}

bool SyntheticExe::writeTo(const QString& path) const {
    return writeAll(path, m_bytes);
}

std::int32_t int32At(const QByteArray& image, qint64 offset) {
    return getLittleEndian<std::int32_t>(image, offset);
}

double doubleAt(const QByteArray& image, qint64 offset) {
    return getLittleEndian<double>(image, offset);
}

QByteArray readAll(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return file.readAll();
}

bool writeAll(const QString& path, const QByteArray& data) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
}

ParameterSet factorySet() {
    ParameterSet set;
    StoreFactoryDefaults(set.records());
    RefreshDerived(set.records());
    return set;
}

std::string firstDifference(ConstRecords a, ConstRecords b) {
    for (const FieldInfo& field : kFields) {
        if (!sameBits(readValue(a, field), readValue(b, field))) {
            return std::string(field.member);
        }
    }
    return {};
}

} // namespace vantrel::test
