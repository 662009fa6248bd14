/*
 * Saves and loads physics files in a real temporary folder and checks the bytes on disk, the
 * values that come back and the state left behind by a refusal. Sets with distinct values come
 * from numberedSet(), and encodePhysicsFile() gives their bytes in memory, which the tests cut,
 * lengthen or compare with a saved file. A refused load must leave the parameter set as it was,
 * and a refused save must leave the folder as it was. For saves over links and unusual files, the
 * folder is recorded before and after, and just the one expected entry may differ.
 */
#include "physfile/physfile.h"
#include "support/case_name.h"
#include "support/literal_physics_layout.h"
#include "support/synthetic_exe.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace vantrel {
namespace {

using test::PrintTo;

using test::doubleAt;
using test::int32At;

// The test framework creates a new fixture for each test, so every test starts in an empty folder
// of its own, which is removed with its contents when the fixture is destroyed.
class PhysicsFile : public ::testing::Test {
protected:
    // Only builds the path. The file need not exist, which the tests for missing and newly created
    // files use.
    QString pathOf(const char* name) const { return m_dir.filePath(QString::fromLatin1(name)); }

    QTemporaryDir m_dir;
};

// Every stored field a distinct value that survives no accidental swap.
ParameterSet numberedSet() {
    ParameterSet set;
    // Counts through all fields, derived ones included, so a field's number is its place in
    // kFields: the fourth gets -4000 if it is an int32 and 0.4 if it is a double.
    int n = 1;
    for (const FieldInfo& field : kFields) {
        if (field.type == ValueType::Int32) {
            writeValue(set.records(), field, std::int32_t{-1000 * n});
        } else {
            // Most multiples of 0.1 have no exact binary form, so a value that passed through
            // decimal text or a float on its way would come back different.
            writeValue(set.records(), field, 0.1 * n);
        }
        ++n;
    }
    return set;
}

TEST_F(PhysicsFile, SaveWritesTheFieldsInFileOrderUnalignedLittleEndian) {
    const ParameterSet set = numberedSet();
    const QString path = pathOf("set.qvp");
    ASSERT_TRUE(SavePhysicsFile(path, set.records()).ok());
    const QByteArray data = test::readAll(path);
    ASSERT_EQ(data.size(), 188);
    EXPECT_EQ(int32At(data, 0), set.chassis.m_downforceCoef);
    // The mass starts right after a 4-byte integer, so this double lies at an offset that is not a
    // multiple of 8. Padding it to 8 would move all later fields.
    EXPECT_EQ(doubleAt(data, 4), set.chassis.m_mass);
    EXPECT_EQ(int32At(data, 12), set.drivetrain.m_humanRacePower);
    EXPECT_EQ(int32At(data, 16), set.drivetrain.m_humanQualyPower);
    EXPECT_EQ(int32At(data, 20), set.chassis.m_mechanicalGrip);
    EXPECT_EQ(int32At(data, 48), set.drivetrain.m_upshiftPenalty);
    EXPECT_EQ(doubleAt(data, 68), set.chassis.m_downforceDragRatio);
    EXPECT_EQ(doubleAt(data, 84), set.drivetrain.m_flywheelInertia);
    EXPECT_EQ(doubleAt(data, 92), set.drivetrain.m_finalDrive);
    EXPECT_EQ(doubleAt(data, 100), set.drivetrain.m_maxRpm);
    EXPECT_EQ(doubleAt(data, 148), set.tires.m_rearSlipAngle);
    EXPECT_EQ(doubleAt(data, 156), set.chassis.m_frontWeight);
    EXPECT_EQ(doubleAt(data, 164), set.chassis.m_rearWeight);
    EXPECT_EQ(doubleAt(data, 180), set.chassis.m_cogHeight);
    // Looks at a raw byte, without the decoding helpers. -4000 is 0xFFFFF060, so a low byte of
    // 0x60 at the start of the field fixes the byte order by itself.
    EXPECT_EQ(static_cast<unsigned char>(data[20]), 0x60)
        << "-4000 in two's complement, low byte first";
}

TEST_F(PhysicsFile, LoadPutsBackEveryStoredValueBitForBit) {
    const ParameterSet saved = numberedSet();
    const QString path = pathOf("set.qvp");
    ASSERT_TRUE(SavePhysicsFile(path, saved.records()).ok());
    // Starts from a new set, not from the saved one, so that a field the load skipped would still
    // be zero and be noticed.
    ParameterSet loaded;
    ASSERT_TRUE(LoadPhysicsFile(path, loaded.records()).ok());
    for (const FieldInfo& field : kFields) {
        // The file does not hold derived fields, so they must still be zero after the load. The
        // empty Value is only a filler for them and is never compared.
        const Value expected = field.stored ? readValue(saved.records(), field) : Value{};
        const Value zero = field.type == ValueType::Int32 ? Value{std::int32_t{0}} : Value{0.0};
        EXPECT_TRUE(readValue(loaded.records(), field) == (field.stored ? expected : zero))
            << field.member;
    }
}

TEST_F(PhysicsFile, ShorterLayoutsLoadTheirBlocksAndKeepTheRest) {
    const QByteArray full = encodePhysicsFile(numberedSet().records());
    const struct {
        // In the last case 300 - 188 = 112 bytes follow the known fields. They must be counted as
        // ignored and must not make the load fail.
        qint64 length;
        std::size_t fieldsLoaded;
        qint64 bytesIgnored;
    } cases[] = {{0, 0, 0}, {92, 14, 0}, {156, 22, 0}, {188, 26, 0}, {300, 26, 112}};
    for (const auto& c : cases) {
        QByteArray data = full.left(c.length);
        // left() returns at most the 188 bytes there are, so longer cases are filled up here. For
        // the shorter ones the count is 0 and nothing is added.
        data.append(QByteArray(qMax<qint64>(0, c.length - 188), '\x7f'));
        const QString path = pathOf("layout.qvp");
        ASSERT_TRUE(test::writeAll(path, data));
        ParameterSet set = test::factorySet();
        const ParameterSet before = set;
        // Neither 99 is a possible result in these cases, so a load that forgot to set one of the
        // counts, even to 0, would be seen.
        PhysicsFileLoad loaded{99, 99, {}};
        ASSERT_TRUE(LoadPhysicsFile(path, set.records(), loaded).ok()) << c.length;
        EXPECT_EQ(loaded.fieldsPresent, c.fieldsLoaded) << c.length;
        EXPECT_EQ(loaded.ignoredBytes, c.bytesIgnored) << c.length;
        for (std::size_t i = 0; i < std::size(test::kPhysicsRows); ++i) {
            const FieldInfo& field = fieldInfo(test::kPhysicsRows[i].id);
            // The rows are in file order, so the first fieldsLoaded of them come from the file and
            // the others keep their earlier value. The conditional yields a temporary set in both
            // cases, and binding it to a const reference keeps it alive for the comparison.
            const ParameterSet& expected = i < c.fieldsLoaded ? numberedSet() : before;
            EXPECT_TRUE(readValue(set.records(), field) == readValue(expected.records(), field))
                << c.length << ' ' << field.member;
        }
    }
}

TEST_F(PhysicsFile, DamagedLengthsAreRefusedAndChangeNothing) {
    const QByteArray full = encodePhysicsFile(numberedSet().records());
    // Lengths that end inside a value and lengths that end between two.
    for (const qint64 length : {1, 4, 12, 91, 93, 100, 155, 157, 180, 187}) {
        const QString path = pathOf("damaged.qvp");
        ASSERT_TRUE(test::writeAll(path, full.left(length)));
        ParameterSet set = test::factorySet();
        const ParameterSet before = set;
        const FileError error = LoadPhysicsFile(path, set.records());
        EXPECT_EQ(error.kind, FileErrorKind::DamagedLength) << length;
        EXPECT_EQ(error.message(), QDir::toNativeSeparators(path) +
                                       QStringLiteral(": damaged physics file: %1 bytes is not one "
                                                      "of the lengths of the format (0, 92, 156, "
                                                      "or 188 and more)")
                                           .arg(length));
        // An empty text means that no difference was found. A load that stored values while
        // reading and noticed the length too late would fail here.
        EXPECT_EQ(test::firstDifference(set.records(), before.records()), "") << length;
    }
}

TEST_F(PhysicsFile, MissingFileIsRefusedAndReadOnlyFileLoads) {
    ParameterSet set = test::factorySet();
    EXPECT_EQ(LoadPhysicsFile(pathOf("none.qvp"), set.records()).kind, FileErrorKind::NotFound);
    EXPECT_EQ(test::firstDifference(set.records(), test::factorySet().records()), "");

    const QString path = pathOf("readonly.qvp");
    ASSERT_TRUE(SavePhysicsFile(path, numberedSet().records()).ok());
    // Takes away write permission, so a load that opened the file for reading and writing would
    // fail.
    ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner));
    ASSERT_TRUE(LoadPhysicsFile(path, set.records()).ok());
    EXPECT_EQ(set.chassis.m_downforceCoef, numberedSet().chassis.m_downforceCoef);
}

TEST_F(PhysicsFile, SaveReplacesAnExistingFileWholeAndAFailedSaveLeavesNothing) {
    const QString path = pathOf("set.qvp");
    // 500 bytes are longer than a physics file, so a save that wrote over the old content without
    // shortening it would leave a tail of 'x' behind.
    ASSERT_TRUE(test::writeAll(path, QByteArray(500, 'x')));
    ASSERT_TRUE(SavePhysicsFile(path, numberedSet().records()).ok());
    EXPECT_EQ(test::readAll(path), encodePhysicsFile(numberedSet().records()));

    // The folders in this path do not exist, and a save must not create them but report the
    // failure.
    const QString nowhere = m_dir.filePath("no/such/folder/set.qvp");
    EXPECT_FALSE(SavePhysicsFile(nowhere, numberedSet().records()).ok());
    EXPECT_FALSE(QFile::exists(nowhere));
    // The listing covers both saves: a temporary file left over from the successful or the failed
    // one would appear as a second name.
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files), QStringList{"set.qvp"});
}

// ---- what a save may replace ----

namespace fs = std::filesystem;

// A folder holding gp3.exe (a synthetic executable) and old.qvp (a physics
// file of another set); each case adds its links and names the file saved.
struct ReplaceCase {
    const char* name;
    std::vector<std::pair<const char*, const char*>> links; // name, target as written
    std::vector<std::pair<const char*, qint64>> files;      // name, length of its filler
    const char* saved;
    // With a link this is the name of its target, not of the link: saving through car.qvp to
    // old.qvp puts the set in old.qvp.
    const char* written; // the file that receives the set, or nullptr when refused
};

// Joins the temporary folder of the fixture with one ReplaceCase per run, so each case works in a
// folder of its own.
class SaveTarget : public PhysicsFile, public ::testing::WithParamInterface<ReplaceCase> {};

// Every entry of the folder: a link as its target, a file as its bytes.
std::map<std::string, QByteArray> entriesOf(const QString& folder) {
    std::map<std::string, QByteArray> entries;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder.toStdString())) {
        const std::string name = entry.path().filename().string();
        // The link test comes first because reading the entry would follow the link, and a
        // dangling link has nothing to read. It also means that a link replaced by a regular file
        // shows up as a changed entry.
        entries[name] = entry.is_symlink()
                            ? QByteArray::fromStdString(fs::read_symlink(entry.path()).string())
                            : test::readAll(QString::fromStdString(entry.path().string()));
    }
    return entries;
}

TEST_P(SaveTarget, NeverReplacesAFileThatIsNotAPhysicsFile) {
    const ReplaceCase& c = GetParam();
    ASSERT_TRUE(test::SyntheticExe().writeTo(pathOf("gp3.exe")));
    // 188 bytes is a length the format allows, so this file counts as one that a save may replace.
    ASSERT_TRUE(test::writeAll(pathOf("old.qvp"), QByteArray(188, 'o')));
    for (const auto& [name, length] : c.files) {
        ASSERT_TRUE(test::writeAll(pathOf(name), QByteArray(length, 'f')));
    }
    for (const auto& [name, target] : c.links) {
        std::error_code error;
        // The targets are written as relative names, which the system resolves from the folder of
        // the link. A link can be made before its target exists, so the order within a chain does
        // not matter. The error_code form reports failure without throwing.
        fs::create_symlink(target, pathOf(name).toStdString(), error);
        if (error) {
            // Some systems or accounts may not create symbolic links. The case is then skipped,
            // since nothing could be learned about the save.
            GTEST_SKIP() << "no symbolic links here: " << error.message();
        }
    }
    // Recorded after the setup is finished, so every later difference comes from the save.
    std::map<std::string, QByteArray> expected = entriesOf(m_dir.path());
    const QByteArray saved = encodePhysicsFile(numberedSet().records());
    if (c.written != nullptr) {
        // Replaces the entry of an existing file or adds one for a new file. The link's own entry
        // stays as it is, which demands that the save write through the link and not put a file in
        // its place.
        expected[c.written] = saved;
    }

    const FileError error = SavePhysicsFile(pathOf(c.saved), numberedSet().records());
    if (c.written != nullptr) {
        EXPECT_TRUE(error.ok()) << error.message().toStdString();
    } else {
        EXPECT_EQ(error.kind, FileErrorKind::NotWritable);
        // The message must begin with the name the caller gave, even when the reason for the
        // refusal lies at the far end of a chain of links.
        EXPECT_TRUE(error.message().startsWith(QDir::toNativeSeparators(pathOf(c.saved)) + ": "))
            << error.message().toStdString();
        EXPECT_TRUE(error.message().endsWith("; nothing was written"))
            << error.message().toStdString();
    }
    EXPECT_EQ(entriesOf(m_dir.path()), expected);
}

// The final target decides, not the name given: a new set.txt is accepted, but notes.txt linked to
// the executable is refused. A dangling link is judged by the name it leads to, so new.exe is
// refused and new.qvp is created. The two sizes sit on either side of the limit: 65536 bytes are
// still replaced, 65537 are not. The last argument names each case by its own text.
INSTANTIATE_TEST_SUITE_P(
    PhysicsFile, SaveTarget,
    ::testing::Values(
        ReplaceCase{"LinkToTheExe", {{"car.qvp", "gp3.exe"}}, {}, "car.qvp", nullptr},
        ReplaceCase{"ChainOfLinksToTheExe",
                    {{"car.qvp", "mid.qvp"}, {"mid.qvp", "gp3.exe"}},
                    {},
                    "car.qvp",
                    nullptr},
        ReplaceCase{"LinkThroughAnotherFolder",
                    {{"game", "."}, {"car.qvp", "game/gp3.exe"}},
                    {},
                    "car.qvp",
                    nullptr},
        ReplaceCase{"DanglingLinkToAnExeName",
                    {{"car.qvp", "mid.qvp"}, {"mid.qvp", "new.exe"}},
                    {},
                    "car.qvp",
                    nullptr},
        ReplaceCase{
            "OtherNameLinkedToTheExe", {{"notes.txt", "gp3.exe"}}, {}, "notes.txt", nullptr},
        ReplaceCase{"FileFarTooLong", {}, {{"big.qvp", 65537}}, "big.qvp", nullptr},
        ReplaceCase{"FileAtTheLongestReplaced", {}, {{"big.qvp", 65536}}, "big.qvp", "big.qvp"},
        ReplaceCase{"OtherNameNewFile", {}, {}, "set.txt", "set.txt"},
        ReplaceCase{"LinkToAPhysicsFileReplacesItsTarget",
                    {{"car.qvp", "old.qvp"}},
                    {},
                    "car.qvp",
                    "old.qvp"},
        ReplaceCase{
            "DanglingLinkToAPhysicsFileName", {{"car.qvp", "new.qvp"}}, {}, "car.qvp", "new.qvp"}),
    [](const auto& info) { return std::string(info.param.name); });

// A name may hold what looks like a placeholder of the message's own text.
TEST_F(PhysicsFile, ARefusalNamesTheFileAsItIs) {
    ASSERT_TRUE(QDir(m_dir.path()).mkdir(QStringLiteral("100%1 %2 tuned")));
    const QString path = pathOf("100%1 %2 tuned/big.qvp");
    ASSERT_TRUE(test::writeAll(path, QByteArray(65537, 'f')));
    // Must follow the writing of the file, because canonicalFilePath() returns an empty string for
    // a path that does not exist. It also resolves links in the path of the temporary folder, so
    // it can differ from the path passed to the save.
    const QString shown = QDir::toNativeSeparators(QFileInfo(path).canonicalFilePath());

    const FileError error = SavePhysicsFile(path, numberedSet().records());
    EXPECT_EQ(error.kind, FileErrorKind::NotWritable);
    // If the message were filled in by successive arg() calls, the %1 and %2 of the folder name
    // could be taken for placeholders and replaced. Comparing the whole text shows that both names
    // come through unchanged.
    EXPECT_EQ(error.message().toStdString(),
              (QDir::toNativeSeparators(path) + QStringLiteral(": ") + shown +
               QStringLiteral(" is 65537 bytes, far too long for a physics file (at most 65536 "
                              "bytes are replaced); a physics file never replaces a file that "
                              "is not one; nothing was written"))
                  .toStdString());
    EXPECT_EQ(test::readAll(path), QByteArray(65537, 'f'));
}

} // namespace
} // namespace vantrel
