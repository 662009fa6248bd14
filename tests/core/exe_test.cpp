/*
 * Checks reading and writing the parameter set in a game executable at fixed byte offsets, using
 * synthetic files in a temporary folder. Import fills the records from a file, and a refresh must
 * follow to bring the derived members into line. Update writes the stored members back, converting
 * weights to a scale of 25 and adding copies scaled from the max rpm. The refusal tests check that
 * a failed import leaves the records, and a failed update the file, as they were. The remaining
 * tests cover span reads, vanished folders and what an update leaves on disk.
 */
#include "gamefile/exemap.h"
#include "gamefile/gameexe.h"
#include "model/defaults.h"
#include "model/derived.h"
#include "physfile/physfile.h"
#include "support/synthetic_exe.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <set>

namespace vantrel {
namespace {

using test::doubleAt;
using test::int32At;
using test::SyntheticExe;

// GoogleTest builds a new fixture for each test, so every test starts with an empty folder, and
// QTemporaryDir deletes it with its contents afterwards.
class GameExe : public ::testing::Test {
protected:
    QString pathOf(const char* name) const { return m_dir.filePath(QString::fromLatin1(name)); }
    // ASSERT_TRUE needs a function returning void, so a failed write is recorded with EXPECT_TRUE
    // and the path is returned all the same.
    QString writeExe(const SyntheticExe& exe, const char* name = "gp3.exe") const {
        const QString path = pathOf(name);
        EXPECT_TRUE(exe.writeTo(path));
        return path;
    }

    QTemporaryDir m_dir;
};

// A set of distinct values, one per stored field, none of them a default.
ParameterSet distinctSet() {
    ParameterSet set;
    ChassisRecord& c = set.chassis;
    c.m_downforceCoef = 40001;
    c.m_downforceDragRatio = 2.1000000000000001;
    // More digits than a float can hold, so a detour through single precision would be noticed.
    c.m_mass = 600.12345678901234;
    c.m_mechanicalGrip = -500001;
    c.m_inertiaX = 601.5;
    c.m_inertiaY = 651.25;
    c.m_inertiaZ = 101.125;
    c.m_frontTrack = 1466;
    c.m_rearTrack = 1411;
    c.m_brakingForce = 5633;
    c.m_frontWeight = 25; // both convert exactly to and from the scale of 25
    c.m_rearWeight = 75;
    c.m_wheelbase = 2961;
    c.m_cogHeight = 256;
    DrivetrainRecord& d = set.drivetrain;
    // Neighbouring members of one type differ here, so two swapped offsets show up as a
    // difference.
    d.m_humanRacePower = 801;
    d.m_humanQualyPower = 802;
    d.m_upshiftPenalty = 2561;
    d.m_flywheelInertia = 0.051;
    d.m_finalDrive = 5.9;
    d.m_maxRpm = 16700;
    TireRecord& t = set.tires;
    t.m_frontLatGrip = 1991;
    t.m_frontLongGrip = -1863;
    t.m_frontSlipAngle = -4.3;
    t.m_rearLatGrip = 1984;
    t.m_rearLongGrip = -1825;
    t.m_rearSlipAngle = -4.1;
    return set;
}

TEST(ExeMap, ReadsEveryStoredFieldOnceAndWritesTheThreeExtraCopies) {
    // A multiset keeps duplicates, so a field read twice counts as 2 and fails, where a plain set
    // would hide it. Derived fields must count 0, since they are recalculated and not read.
    std::multiset<FieldId> read;
    for (const ExeMapEntry* entry : exeImportOrder()) {
        ASSERT_NE(entry, nullptr);
        read.insert(entry->field);
    }
    for (const FieldInfo& field : kFields) {
        EXPECT_EQ(read.count(field.id), field.stored ? 1u : 0u) << field.member;
    }
    for (const ExeMapEntry* entry : exeUpdateOrder()) {
        ASSERT_NE(entry, nullptr);
    }
    // The first value imported is also the last in the file: an int32 at 1249672 ends at 1249676,
    // the end of the map.
    EXPECT_EQ(exeImportOrder().front()->offset, 1249672);
    EXPECT_EQ(exeUpdateOrder().back()->offset, 1241656);
}

// The first pair is in the file's scale, where the whole car is 25; the second pair and the slider
// are what the records should hold after the refresh.
struct WeightCase {
    double frontInFile, rearInFile;
    double front, rear;
    int slider;
};

TEST_F(GameExe, WeightsComeFromTheScaleOf25ThroughTheRefresh) {
    // The import multiplies by 4: 11.5 becomes 46. In the second row 13.0 would be 52, but the
    // refresh rebuilds the rear as 100 - 46 = 54. The third gives 46.4 and 53.6, which the slider
    // truncates to 53.
    const WeightCase cases[] = {
        {11.5, 13.5, 46, 54, 54},
        {11.5, 13.0, 46, 54, 54},
        {11.6, 13.4, 46.4, 53.6, 53},
    };
    for (const WeightCase& c : cases) {
        const QString path = writeExe(
            SyntheticExe().putDouble(1241592, c.frontInFile).putDouble(1241584, c.rearInFile));
        ParameterSet set;
        ASSERT_TRUE(ImportFromExe(path, set.records()).ok());
        EXPECT_EQ(refreshDerivedInRecords(set.records()), c.slider) << c.frontInFile;
        EXPECT_DOUBLE_EQ(set.chassis.m_frontWeight, c.front);
        EXPECT_DOUBLE_EQ(set.chassis.m_rearWeight, c.rear);
    }
}

TEST_F(GameExe, ImportRefusalsLeaveTheRecordsUntouched) {
    const struct {
        const char* name;
        qint64 size; // -1: no file at all
        FileErrorKind kind;
    } cases[] = {
        {"missing.exe", -1, FileErrorKind::NotFound},
        {"empty.exe", 0, FileErrorKind::TooShort},
        {"short.exe", kExeMapEnd - 1, FileErrorKind::TooShort},
    };
    for (const auto& c : cases) {
        const QString path = c.size < 0 ? pathOf(c.name) : writeExe(SyntheticExe(c.size), c.name);
        ParameterSet set = test::factorySet();
        // The copy is compared after the failed import, so a record filled halfway before the
        // error would be caught.
        const ParameterSet before = set;
        const FileError error = ImportFromExe(path, set.records());
        EXPECT_EQ(error.kind, c.kind) << c.name;
        EXPECT_TRUE(error.message().contains(c.name)) << error.message().toStdString();
        EXPECT_EQ(test::firstDifference(set.records(), before.records()), "") << c.name;
    }
    // A folder does exist, so it must be reported as something that cannot be opened and not as
    // missing.
    ParameterSet set;
    EXPECT_EQ(ImportFromExe(m_dir.path(), set.records()).kind, FileErrorKind::CannotOpen);
}

TEST_F(GameExe, ImportOfAFileEndingExactlyAtTheMapSucceeds) {
    // kExeMapEnd is one past the last mapped byte, so a file of exactly this size still holds the
    // final int32 whole. One byte less is refused in the test above.
    const QString path = writeExe(SyntheticExe(kExeMapEnd).putInt32(1249672, 44369));
    ParameterSet set;
    ASSERT_TRUE(ImportFromExe(path, set.records()).ok());
    EXPECT_EQ(set.chassis.m_downforceCoef, 44369);
}

TEST_F(GameExe, ImportTakesAReadOnlyFile) {
    const QString path = writeExe(SyntheticExe().putInt32(1249672, 123));
    // Write permission is removed to show that importing opens the file for reading alone.
    ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup));
    ParameterSet set;
    ASSERT_TRUE(ImportFromExe(path, set.records()).ok());
    EXPECT_EQ(set.chassis.m_downforceCoef, 123);
}

// The values the update converts, at the factory set: each copy and each
// member at its offset is checked for every field by the literal tables.
TEST_F(GameExe, UpdateAfterDefaultsWritesTheListedScaledValues) {
    const SyntheticExe original;
    const QString path = writeExe(original);
    ASSERT_TRUE(UpdateExe(path, test::factorySet().records()).ok());
    const QByteArray image = test::readAll(path);
    // An update replaces values in place, so the length must not change.
    ASSERT_EQ(image.size(), original.bytes().size());
    // At 16600 rpm the scaled copies come out as 16800 and 17000 exactly. The weights are a
    // quarter of 46 and 54, and the mass of 605 stands at two offsets.
    EXPECT_EQ(doubleAt(image, 1241544), 16600);
    EXPECT_EQ(doubleAt(image, 1241536), 16800);
    EXPECT_EQ(doubleAt(image, 1241528), 17000);
    EXPECT_EQ(doubleAt(image, 1241592), 11.5);
    EXPECT_EQ(doubleAt(image, 1241584), 13.5);
    EXPECT_EQ(doubleAt(image, 1241720), 605);
    EXPECT_EQ(doubleAt(image, 1241736), 605);
}

TEST_F(GameExe, UpdateScalesRevsAndWeightsInTheirOrderOfOperations) {
    const QString path = writeExe(SyntheticExe());
    ParameterSet set = test::factorySet();
    set.drivetrain.m_maxRpm = 17000;
    set.chassis.m_frontWeight = 33.3;
    // The update converts what the records hold without a refresh or a clamp: 150 goes out as 37.5
    // although the front is 33.3 and the two do not sum to 100.
    set.chassis.m_rearWeight = 150; // a refused entry still in its member
    ASSERT_TRUE(UpdateExe(path, set.records()).ok());
    const QByteArray image = test::readAll(path);
    const double rpm = 17000;
    // The product comes first, as in the parentheses; dividing first could change the last bit.
    // For 17000 rpm the copies are about 17204.8 and 17409.6.
    EXPECT_EQ(doubleAt(image, 1241536), (rpm * 16800) / 16600);
    EXPECT_EQ(doubleAt(image, 1241528), (rpm * 17000) / 16600);
    EXPECT_EQ(doubleAt(image, 1241592), 8.325);
    EXPECT_EQ(doubleAt(image, 1241584), 37.5);
}

// What apply reports as written must be what the next import of the file
// reads, weights through the scale of 25 included.
TEST_F(GameExe, ImportAfterUpdateIsTheImportOfTheUpdatedFile) {
    // Values that are not round, and weights that do not sum to 100, so the conversion to the
    // file's scale and back is tested where rounding can occur.
    ParameterSet odd = test::factorySet();
    odd.drivetrain.m_maxRpm = 17321.5;
    odd.chassis.m_frontWeight = 33.3;
    odd.chassis.m_rearWeight = 150;
    for (const ParameterSet& written : {distinctSet(), odd}) {
        // The ten bytes beyond the map and a different filler seed keep the result from depending
        // on the file's size or on its other content.
        const QString path = writeExe(SyntheticExe(kExeMapEnd + 10, 3));
        ASSERT_TRUE(UpdateExe(path, written.records()).ok());
        ParameterSet fromFile;
        ASSERT_TRUE(ImportFromExe(path, fromFile.records()).ok());
        ParameterSet computed;
        // This side never touches the file. If the conversions in the update or the import change,
        // importAfterUpdate has to change with them or this comparison fails.
        importAfterUpdate(written.records(), computed.records());
        EXPECT_EQ(test::firstDifference(computed.records(), fromFile.records()), "");
    }
}

TEST_F(GameExe, SpansReadWhatOfThemTheFileHolds) {
    // Byte i holds i + 1, so the data shows its own offset: a span at 10 begins with 0x0b.
    // Starting from 1 also keeps zero bytes out, which would cut short the expected arrays built
    // from string literals below.
    QByteArray bytes(100, '\0');
    for (int i = 0; i < bytes.size(); ++i) {
        bytes[i] = char(i + 1);
    }
    const QString path = pathOf("spans.bin");
    ASSERT_TRUE(test::writeAll(path, bytes));
    // The span at 95 asks for 10 bytes and gets the 5 that are left. Spans starting at or past the
    // end, and one of length 0, come back empty without an error. Results keep the order of the
    // request, not that of the offsets.
    const FileSpansContent read =
        readFileSpans(path, {{10, 5}, {0, 1}, {95, 10}, {100, 4}, {200, 3}, {50, 0}});
    ASSERT_TRUE(read.error.ok()) << read.error.message().toStdString();
    EXPECT_EQ(read.size, 100);
    const std::vector<QByteArray> expected{QByteArray("\x0b\x0c\x0d\x0e\x0f"),
                                           QByteArray("\x01"),
                                           QByteArray("\x60\x61\x62\x63\x64"),
                                           QByteArray(),
                                           QByteArray(),
                                           QByteArray()};
    EXPECT_EQ(read.data, expected);
    EXPECT_EQ(readFileSpans(pathOf("none.bin"), {{0, 1}}).error.kind, FileErrorKind::NotFound);
    EXPECT_EQ(readFileSpans(m_dir.path(), {{0, 1}}).error.kind, FileErrorKind::CannotOpen);
}

TEST_F(GameExe, UpdateRefusalsLeaveTheFileAsItWas) {
    const ParameterSet set = test::factorySet();
    EXPECT_EQ(UpdateExe(pathOf("gone.exe"), set.records()).kind, FileErrorKind::NotFound);
    EXPECT_FALSE(QFile::exists(pathOf("gone.exe"))) << "an update never creates the file";

    // Four bytes short, the file lacks just the final int32 while the other values would fit. The
    // refusal must therefore come before anything is written, and the reason names the offset that
    // is missing.
    const SyntheticExe shortExe(kExeMapEnd - 4);
    const QString shortPath = writeExe(shortExe, "short.exe");
    const FileError error = UpdateExe(shortPath, set.records());
    EXPECT_EQ(error.kind, FileErrorKind::TooShort);
    EXPECT_TRUE(error.reason.contains("1249672")) << error.reason.toStdString();
    EXPECT_EQ(test::readAll(shortPath), shortExe.bytes());
}

// The game folder moved or deleted while the editor has it open: "no such
// file" or "cannot create a temporary file" would not say what happened.
TEST_F(GameExe, AFolderThatIsGoneIsNamedAsGone) {
    const QString folder = m_dir.filePath(QStringLiteral("Grand Prix 3"));
    ASSERT_TRUE(QDir().mkdir(folder));
    ParameterSet set = test::factorySet();
    // The three writers take different arguments, so lambdas bring them to one signature. They
    // capture the set by reference, which is fine while it lives in the same test.
    const struct {
        const char* name;
        std::function<FileError(const QString& path)> write;
        const char* file;
    } cases[] = {
        {"Update", [&](const QString& path) { return UpdateExe(path, set.records()); }, "gp3.exe"},
        {"Restore", [](const QString& path) { return restoreExe(path); }, "gp3.exe"},
        {"Save", [&](const QString& path) { return SavePhysicsFile(path, set.records()); },
         "car.qvp"},
    };
    // The folder is removed only now, after it has been seen to exist, so the writers meet a
    // parent that has vanished.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = folder + QLatin1Char('/') + QLatin1String(c.file);
        const FileError error = c.write(path);
        // A missing file in an existing folder is NotFound in the test above; a missing folder is
        // NotWritable, with a reason of its own.
        EXPECT_EQ(error.kind, FileErrorKind::NotWritable) << error.message().toStdString();
        EXPECT_EQ(error.reason, QStringLiteral("its folder %1 is gone (moved, renamed or deleted); "
                                               "nothing was written")
                                    .arg(QDir::toNativeSeparators(folder)));
        // Checked after each writer, as one that recreated the folder would also alter the
        // conditions for the next.
        EXPECT_FALSE(QFileInfo::exists(folder));
    }
}

TEST_F(GameExe, UpdateOfAFileEndingExactlyAtTheMapKeepsItsLength) {
    const QString path = writeExe(SyntheticExe(kExeMapEnd));
    ASSERT_TRUE(UpdateExe(path, test::factorySet().records()).ok());
    const QByteArray image = test::readAll(path);
    // The literal also pins kExeMapEnd itself: 1249672 plus the 4 bytes of the last int32.
    EXPECT_EQ(image.size(), 1249676);
    EXPECT_EQ(int32At(image, 1249672), 44369);
}

TEST_F(GameExe, UpdateKeepsThePermissionsAndLeavesNoTemporaryFile) {
    const QString path = writeExe(SyntheticExe());
    const auto permissions = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup;
    ASSERT_TRUE(QFile::setPermissions(path, permissions));
    // Read back instead of reusing the requested flags, because Qt may report more than was set,
    // such as the rights of the current user.
    const QFile::Permissions before = QFile::permissions(path);
    ASSERT_TRUE(UpdateExe(path, test::factorySet().records()).ok());
    EXPECT_EQ(QFile::permissions(path), before);
    // Hidden files are listed too, so a leftover temporary file cannot escape the check. The
    // safety copy is expected to stay beside the executable.
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden),
              (QStringList{"gp3.exe", test::safetyCopyOf("gp3.exe")}));
}

} // namespace
} // namespace vantrel
