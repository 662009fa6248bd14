// Whether a gp3.exe is the build of the game the map describes: its three
// write-only values agree with the values they copy in every file the game
// or an update leaves, and disagree in a file of another layout or one
// edited by hand.
#include "gamefile/exefingerprint.h"
#include "gamefile/gameexe.h"
#include "support/case_name.h"
#include "support/synthetic_exe.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <functional>
#include <limits>

namespace vantrel {
namespace {

using test::SyntheticExe;

constexpr qint64 kMassAt = 1241720;
constexpr qint64 kMassCopyAt = 1241736;
constexpr qint64 kMaxRpmAt = 1241544;
constexpr qint64 kRev16800At = 1241536;
constexpr qint64 kRev17000At = 1241528;

struct FingerprintCase {
    const char* name;
    std::function<void(SyntheticExe&)> build;
    QStringList differences;
};

SyntheticExe factoryExe() {
    SyntheticExe exe;
    exe.putStoredValues(test::factorySet().records());
    return exe;
}

// The values of the factory file laid out 8 bytes further on, as another
// build of the game may have them.
void shiftedLayout(SyntheticExe& exe) {
    const QByteArray image = exe.bytes();
    for (qint64 at = 1241464; at < 1249680; at += 8) {
        exe.putInt32(at + 8, test::int32At(image, at))
            .putInt32(at + 12, test::int32At(image, at + 4));
    }
}

const FingerprintCase kCases[] = {
    {"factory file", [](SyntheticExe&) {}, {}},
    {"max rpm of 17000 with its copies",
     [](SyntheticExe& exe) { exe.putDouble(kMaxRpmAt, 17000); },
     {}},
    {"a NaN max rpm with its copies",
     [](SyntheticExe& exe) { exe.putDouble(kMaxRpmAt, std::numeric_limits<double>::quiet_NaN()); },
     {}},
    {"hex-edited mass copy",
     [](SyntheticExe& exe) { exe.putDouble(kMassCopyAt, 1.2e-244); },
     {QStringLiteral("its two copies of the mass differ (605 and 1.2e-244)")}},
    {"mass copy of the other sign of zero",
     [](SyntheticExe& exe) { exe.putDouble(kMassAt, 0.0).putDouble(kMassCopyAt, -0.0); },
     {QStringLiteral("its two copies of the mass differ (0 and -0)")}},
    {"mass copy one bit off",
     [](SyntheticExe& exe) { exe.putDouble(kMassCopyAt, std::nextafter(605.0, 606.0)); },
     {QStringLiteral("its two copies of the mass differ (605 and 605.0000000000001)")}},
    {"one rev value edited",
     [](SyntheticExe& exe) { exe.putDouble(kRev16800At, 16801); },
     {QStringLiteral("its two values scaled from Max RPM 16600 are 16801 and 17000, not 16800 "
                     "and 17000")}},
    {"max rpm edited without its rev values",
     [](SyntheticExe& exe) {
         exe.putDouble(kMaxRpmAt, 15000)
             .putDouble(kRev16800At, 16800)
             .putDouble(kRev17000At, 17000);
     },
     {QStringLiteral("its two values scaled from Max RPM 15000 are 16800 and 17000, not "
                     "15180.722891566265 and 15361.44578313253")}},
};

class Fingerprint : public ::testing::TestWithParam<FingerprintCase> {};

TEST_P(Fingerprint, NamesWhatDiffers) {
    const FingerprintCase& c = GetParam();
    SyntheticExe exe = factoryExe();
    c.build(exe);
    const QString expected = c.differences.join(QStringLiteral("; "));
    EXPECT_EQ(fingerprintOfImage(exe.bytes()).text().toStdString(), expected.toStdString());

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("gp3.exe"));
    ASSERT_TRUE(exe.writeTo(path));
    ExeFingerprint read;
    ASSERT_TRUE(readExeFingerprint(path, read).ok());
    EXPECT_EQ(read.text().toStdString(), expected.toStdString());
    EXPECT_EQ(read.differences.size(), c.differences.size());
    EXPECT_EQ(read.agrees(), c.differences.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Files, Fingerprint, ::testing::ValuesIn(kCases), test::CaseName());

// The tests' own executables hold the copies as a real one does: the
// filler alone, and every seed of it.
TEST(FingerprintOfSyntheticExe, AgreesForAnyFiller) {
    for (std::uint32_t seed = 1; seed <= 8; ++seed) {
        EXPECT_TRUE(
            fingerprintOfImage(SyntheticExe(test::kSyntheticExeSize, seed).bytes()).agrees())
            << seed;
    }
}

TEST(FingerprintOfAnotherLayout, NamesBothKindsOfCopy) {
    SyntheticExe exe = factoryExe();
    shiftedLayout(exe);
    const ExeFingerprint fingerprint = fingerprintOfImage(exe.bytes());
    ASSERT_EQ(fingerprint.differences.size(), 2) << fingerprint.text().toStdString();
    EXPECT_TRUE(fingerprint.differences[0].startsWith(QStringLiteral("its two copies of the mass "
                                                                     "differ (")));
    EXPECT_TRUE(fingerprint.differences[1].startsWith(
        QStringLiteral("its two values scaled from Max RPM ")));
    EXPECT_EQ(fingerprint.text(), fingerprint.differences.join(QStringLiteral("; ")));
}

// An update writes the copies from the values it writes, so any file it
// has written agrees, whatever it held before.
TEST(FingerprintAfterUpdate, Agrees) {
    SyntheticExe exe = factoryExe();
    shiftedLayout(exe);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("gp3.exe"));
    ASSERT_TRUE(exe.writeTo(path));
    ParameterSet imported;
    ASSERT_TRUE(ImportFromExe(path, imported.records()).ok());
    ASSERT_TRUE(UpdateExe(path, imported.records()).ok());
    ExeFingerprint after;
    ASSERT_TRUE(readExeFingerprint(path, after).ok());
    EXPECT_TRUE(after.agrees()) << after.text().toStdString();
}

TEST(FingerprintOfAMissingFile, IsTheImportsRefusal) {
    QTemporaryDir dir;
    ExeFingerprint fingerprint;
    EXPECT_EQ(readExeFingerprint(dir.filePath(QStringLiteral("gp3.exe")), fingerprint).kind,
              FileErrorKind::NotFound);
}

} // namespace
} // namespace vantrel
