/*
 * Builds fake game executables in memory and gives the tests helpers to read, write, list and
 * compare files and parameter sets. An image starts as repeatable filler, then gets its header,
 * then has its duplicate values made consistent; later puts overwrite bytes in the same array. The
 * copy step reads its source value back from the image, so that value must be written first.
 */
#include "support/synthetic_exe.h"

#include "model/defaults.h"
#include "model/derived.h"
#include "model/fields.h"
#include "support/literal_exe_map.h"

#include <QDir>
#include <QFile>

#include <bit>
#include <cstring>

namespace vantrel::test {
namespace {

// Shifting the bits out low byte first gives the same bytes on any host: an int32 of 1 becomes 01
// 00 00 00. The caller keeps offset + sizeof(T) within the image.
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
        // Without the step through unsigned char, a byte of 0x80 or more would sign-extend where
        // char is signed and set all higher bits. Widening comes before the shift because shifts
        // reach 56.
        bits |=
            static_cast<Bits>(static_cast<unsigned char>(image[offset + static_cast<qint64>(i)]))
            << (8 * i);
    }
    return std::bit_cast<T>(bits);
}

// Evaluated at compile time, so a map row that starts inside the header stops the build.
constexpr bool headerIsBeforeTheMap() {
    for (const ExeRow& row : kExeRows) {
        if (row.offset < kExeHeaderSize) {
            return false;
        }
    }
    return true;
}
static_assert(headerIsBeforeTheMap(), "no value may overwrite the executable header");

} // namespace

void stampExeHeader(QByteArray& image) {
    Q_ASSERT(image.size() >= kExeHeaderSize);
    std::memcpy(image.data(), "MZ", 2);
    std::memcpy(image.data() + 0x3C, "\x80\0\0\0", 4);
    std::memcpy(image.data() + 0x80, "PE\0\0", 4);
}

QByteArray zeroExe(qint64 size) {
    QByteArray image(size, '\0');
    stampExeHeader(image);
    return image;
}

SyntheticExe::SyntheticExe(qint64 size, std::uint32_t seed)
    : m_bytes(size, '\0') {
    // The + 1 turns seed 0 into state 1: the xorshift steps below would keep a zero state at zero
    // and the filler blank.
    std::uint32_t state = seed * 2654435761u + 1;
    for (char& byte : m_bytes) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        byte = static_cast<char>(state & 0xFF);
    }
    if (size >= kExeHeaderSize) {
        stampExeHeader(m_bytes);
    }
    // Rows with an import position are sources. Their copies are made last, from the final filler
    // bytes; a source that would cross the end of a short image is skipped, as it is read back
    // whole.
    for (const ExeRow& row : kExeRows) {
        if (row.importPosition != 0 && row.offset + row.width <= size) {
            putCopiesOf(row.offset);
        }
    }
}

// Worked out here from the literal layout and the game's rev values, never
// by the code under test.
void SyntheticExe::putCopiesOf(qint64 offset) {
    for (const ExeRow& row : kExeRows) {
        // A copy row has no import position and finds its source through the field id they share.
        // A copy that does not fit in the image is left out, and an offset without copies changes
        // nothing.
        if (row.importPosition != 0 || importOffsetOf(row.id) != offset ||
            row.offset + row.width > m_bytes.size()) {
            continue;
        }
        const double value = doubleAt(m_bytes, offset);
        double copy = value;
        // A value of 8300 gives copies of 8400 and 8500; other rows repeat the value as it is.
        if (row.conversion == ExeConversion::RevScale16800) {
            copy = value * 16800.0 / 16600.0;
        } else if (row.conversion == ExeConversion::RevScale17000) {
            copy = value * 17000.0 / 16600.0;
        }
        putLittleEndian(m_bytes, row.offset, copy);
    }
}

SyntheticExe& SyntheticExe::putInt32(qint64 offset, std::int32_t value) {
    putLittleEndian(m_bytes, offset, value);
    return *this;
}

SyntheticExe& SyntheticExe::putDouble(qint64 offset, double value) {
    putLittleEndian(m_bytes, offset, value);
    putCopiesOf(offset);
    return *this;
}

SyntheticExe& SyntheticExe::putStoredValues(ConstRecords r) {
    using F = FieldId;
    const ChassisRecord& c = r.chassis;
    const DrivetrainRecord& d = r.drivetrain;
    const TireRecord& t = r.tires;
    const auto at = importOffsetOf;
    putInt32(at(F::humanRacePower), d.m_humanRacePower);
    putInt32(at(F::humanQualyPower), d.m_humanQualyPower);
    putInt32(at(F::upshiftPenalty), d.m_upshiftPenalty);
    putInt32(at(F::mechanicalGrip), c.m_mechanicalGrip);
    putInt32(at(F::downforceCoef), c.m_downforceCoef);
    putDouble(at(F::downforceDragRatio), c.m_downforceDragRatio);
    putDouble(at(F::maxRpm), d.m_maxRpm);
    putDouble(at(F::flywheelInertia), d.m_flywheelInertia);
    putDouble(at(F::finalDrive), d.m_finalDrive);
    // Weights are percentages in the set, so 50 is written as 12.5.
    putDouble(at(F::rearWeight), c.m_rearWeight / 100 * 25);
    putDouble(at(F::frontWeight), c.m_frontWeight / 100 * 25);
    putDouble(at(F::brakingForce), c.m_brakingForce);
    putDouble(at(F::cogHeight), c.m_cogHeight);
    putDouble(at(F::wheelbase), c.m_wheelbase);
    putDouble(at(F::frontTrack), c.m_frontTrack);
    putDouble(at(F::rearTrack), c.m_rearTrack);
    putDouble(at(F::mass), c.m_mass);
    putDouble(at(F::inertiaX), c.m_inertiaX);
    putDouble(at(F::inertiaY), c.m_inertiaY);
    putDouble(at(F::inertiaZ), c.m_inertiaZ);
    putDouble(at(F::rearLatGrip), t.m_rearLatGrip);
    putDouble(at(F::rearSlipAngle), t.m_rearSlipAngle);
    putDouble(at(F::rearLongGrip), t.m_rearLongGrip);
    putDouble(at(F::frontLatGrip), t.m_frontLatGrip);
    putDouble(at(F::frontSlipAngle), t.m_frontSlipAngle);
    putDouble(at(F::frontLongGrip), t.m_frontLongGrip);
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

// A file that cannot be opened and an empty file both give an empty array.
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

QStringList entriesOf(const QString& folder) {
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

ParameterSet factorySet() {
    ParameterSet set;
    storeFactoryDefaults(set.records());
    refreshDerivedInRecords(set.records());
    return set;
}

// Nothing is recomputed after the edits, so the actual race power stays at the 831 set here.
ParameterSet editedSet() {
    ParameterSet set = factorySet();
    set.chassis.m_mass = 598.75;
    set.chassis.m_frontWeight = 47.25;
    set.drivetrain.m_maxRpm = 17100;
    set.drivetrain.m_actualRacePower = 831;
    set.tires.m_frontLatGrip = 2004.5;
    set.tires.m_rearSlipAngle = -4.5;
    return set;
}

std::string firstDifference(ConstRecords a, ConstRecords b) {
    for (const FieldInfo& field : kFields) {
        // Comparing bits tells 0.0 from -0.0 and lets identical NaNs match, which == would not.
        if (!sameBits(readValue(a, field), readValue(b, field))) {
            return std::string(field.member);
        }
    }
    return {};
}

} // namespace vantrel::test
