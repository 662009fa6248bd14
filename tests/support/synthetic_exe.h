// A synthetic game executable for tests: pseudo-random filler bytes, with
// values placed at chosen offsets. No real game file is used.
#pragma once

#include "model/parameters.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <string>

namespace vantrel::test {

// Just long enough for the parameter map, plus some trailing bytes.
inline constexpr qint64 kSyntheticExeSize = 1249676 + 4096;

// The least a file needs to pass for a Windows executable: "MZ" at 0, the
// PE header's offset 0x80 (little-endian) at 0x3C and "PE\0\0" at 0x80.
// Every mapped offset lies beyond these kExeHeaderSize bytes.
inline constexpr qint64 kExeHeaderSize = 0x84;
// Writes those bytes over the start of image, which holds at least
// kExeHeaderSize bytes; every other byte stays.
void stampExeHeader(QByteArray& image);
// An image of size bytes, zero but for the header.
QByteArray zeroExe(qint64 size);

class SyntheticExe {
public:
    // Filler bytes with the executable header where the size has room for it.
    explicit SyntheticExe(qint64 size = kSyntheticExeSize, std::uint32_t seed = 1);

    SyntheticExe& putInt32(qint64 offset, std::int32_t value);
    // A value put at the offset of the mass or of Max RPM also puts the
    // copies the game keeps of it (a second mass, two rev values scaled to
    // 16800 and 17000 from 16600), as in a real gp3.exe; put at a copy's
    // own offset, it changes that copy alone, as a hex editor does. The
    // filler holds consistent copies too.
    SyntheticExe& putDouble(qint64 offset, double value);
    // Every mapped value, written at the literal offsets of the game's
    // layout (literal_exe_map.h; weights on the file's scale of 25), with
    // the write-only copies.
    SyntheticExe& putStoredValues(ConstRecords records);

    const QByteArray& bytes() const { return m_bytes; }
    // Writes the image to path; false when that fails.
    bool writeTo(const QString& path) const;

private:
    // Puts the copies of the value at offset, where it has any.
    void putCopiesOf(qint64 offset);

    QByteArray m_bytes;
};

std::int32_t int32At(const QByteArray& image, qint64 offset);
double doubleAt(const QByteArray& image, qint64 offset);
QByteArray readAll(const QString& path);
bool writeAll(const QString& path, const QByteArray& data);

// The name of the safety copy kept beside exe, written out here so that a
// changed name in the code under test shows.
inline QString safetyCopyOf(const QString& exe) {
    return exe + QStringLiteral(".vantrel-original");
}
// The length of what safetyCopyOf appends.
inline constexpr int kSafetyCopySuffixLength = 17;

// Every name in the folder, hidden and system files included, sorted by
// name: a temporary file left behind shows here.
QStringList entriesOf(const QString& folder);

// The factory set with the derived values computed.
ParameterSet factorySet();

// Differs from the factory set on every page, in stored and in derived
// values, so that a file written with it shows, and so does any change a
// failed read makes to a set holding it.
ParameterSet editedSet();

// The member name of the first field whose bits differ, or "" when every
// field of the two sets is bit for bit the same.
std::string firstDifference(ConstRecords a, ConstRecords b);

} // namespace vantrel::test
