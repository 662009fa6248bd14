// Failures that really happen: a write that runs into a file-size limit
// part-way through, gp3.exe changed behind the editor's back between the
// import and the update, and files or folders without write permission. The
// permission cases run in a child process as an unprivileged user, since
// root ignores permissions.
#include "case_name.h"
#include "child_process.h"
#include "scratch_dir.h"

#include "gamefile/exemap.h"
#include "gamefile/gameexe.h"
#include "physfile/physfile.h"
#include "support/synthetic_exe.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <functional>

namespace vantrel::test {
namespace {

const QString kExeName = QStringLiteral("gp3.exe");
const QString kPhysicsName = QStringLiteral("car.qvp");

QByteArray syntheticExe() {
    return SyntheticExe().putStoredValues(factorySet().records()).bytes();
}

ParameterSet editedSet() {
    ParameterSet set = factorySet();
    set.chassis.m_mass = 598.75;
    set.drivetrain.m_maxRpm = 17100;
    set.tires.m_frontLatGrip = 2004.5;
    return set;
}

mode_t modeOf(const QString& path) {
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

// The file's content, even where its mode denies reading to its owner (the
// tests' own user, when they do not run as root).
QByteArray contentOf(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    const mode_t mode = modeOf(path);
    ::chmod(name.constData(), mode | S_IRUSR);
    const QByteArray content = readAll(path);
    ::chmod(name.constData(), mode);
    return content;
}

// A write that fails part-way through.

struct SizeLimitCase {
    const char* name;
    QString fileName;
    QByteArray existing;
    long limit; // below the new content's size, above zero
    std::function<FileError(const QString& path)> write;
};

// Names the case in gtest's failure reports.
void PrintTo(const SizeLimitCase& c, std::ostream* os) {
    *os << c.name;
}

class WriteBeyondFileSizeLimit : public testing::TestWithParam<SizeLimitCase> {};

TEST_P(WriteBeyondFileSizeLimit, FailsAndLeavesTheFileAsItWas) {
    const SizeLimitCase& c = GetParam();
    ScratchDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(c.fileName);
    ASSERT_TRUE(writeAll(path, c.existing));

    const ChildOutcome outcome =
        runInChild({.fileSizeLimit = c.limit}, [&] { return outcomeOf(c.write(path)); });
    ASSERT_EQ(outcome.problem, "");
    EXPECT_EQ(outcome.kind, FileErrorKind::WriteFailed) << outcome.message;
    // The report names the cause, which Qt leaves out of a short write.
    EXPECT_NE(outcome.message.find(std::strerror(EFBIG)), std::string::npos) << outcome.message;
    EXPECT_NE(outcome.message.find("nothing was written"), std::string::npos) << outcome.message;
    EXPECT_EQ(readAll(path), c.existing);
    EXPECT_EQ(dir.entries(), QStringList{c.fileName});

    // Without the limit the same write succeeds: it was the limit that failed it.
    const ChildOutcome unlimited = runInChild({}, [&] { return outcomeOf(c.write(path)); });
    EXPECT_EQ(unlimited.kind, FileErrorKind::None) << unlimited.message;
    EXPECT_NE(readAll(path), c.existing);
}

INSTANTIATE_TEST_SUITE_P(
    RealFailures, WriteBeyondFileSizeLimit,
    testing::Values(SizeLimitCase{"UpdateExe", kExeName, syntheticExe(), kSyntheticExeSize / 2,
                                  [](const QString& path) {
                                      return UpdateExe(path, editedSet().records());
                                  }},
                    SizeLimitCase{"SavePhysicsFile", kPhysicsName,
                                  encodePhysicsFile(factorySet().records()), kPhysicsFileSize / 2,
                                  [](const QString& path) {
                                      return SavePhysicsFile(editedSet().records(), path);
                                  }}),
    CaseName());

// Root (sudo) replacing a user's file keeps it the user's: owner, group and
// mode are those of the file it replaced.
TEST(ReplacingAFile, KeepsItsOwnerGroupAndMode) {
    if (!actingUser().dropsRoot) {
        GTEST_SKIP() << "only root can own a file of another user's";
    }
    const struct {
        QString fileName;
        QByteArray existing;
        std::function<FileError(const QString& path)> write;
    } cases[] = {
        {kExeName, syntheticExe(),
         [](const QString& path) { return UpdateExe(path, editedSet().records()); }},
        {kPhysicsName, encodePhysicsFile(factorySet().records()),
         [](const QString& path) { return SavePhysicsFile(editedSet().records(), path); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fileName.toStdString());
        ScratchDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString path = dir.filePath(c.fileName);
        ASSERT_TRUE(writeAll(path, c.existing));
        ASSERT_TRUE(dir.handOver(path, 0640));
        ASSERT_TRUE(c.write(path).ok());
        struct stat info {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
        EXPECT_EQ(info.st_uid, actingUser().uid);
        EXPECT_EQ(info.st_gid, actingUser().gid);
        EXPECT_EQ(info.st_mode & 07777, 0640u);
        EXPECT_NE(readAll(path), c.existing);
    }
}

// A gp3.exe that is a symbolic link: the update goes to the file it points
// to, and the link stays a link.
TEST(ReplacingAFile, ThroughASymbolicLinkWritesItsTarget) {
    ScratchDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString target = dir.filePath(QStringLiteral("game.bin"));
    const QString link = dir.filePath(kExeName);
    ASSERT_TRUE(writeAll(target, syntheticExe()));
    ASSERT_TRUE(QFile::link(target, link));

    ASSERT_TRUE(UpdateExe(link, editedSet().records()).ok());
    EXPECT_EQ(QFileInfo(link).symLinkTarget(), target);
    ParameterSet updated;
    ASSERT_TRUE(ImportFromExe(target, updated.records()).ok());
    EXPECT_EQ(updated.chassis.m_mass, editedSet().chassis.m_mass);
    EXPECT_EQ(dir.entries(), (QStringList{QStringLiteral("game.bin"), kExeName}));
}

// gp3.exe changed between the import and the update. The update runs as the
// acting user, so that a read-only file is read-only for it.

struct ChangedExeCase {
    const char* name;
    std::function<void(const ScratchDir& dir, const QString& path)> change;
    FileErrorKind expected;
};

// Names the case in gtest's failure reports.
void PrintTo(const ChangedExeCase& c, std::ostream* os) {
    *os << c.name;
}

class ExeChangedAfterImport : public testing::TestWithParam<ChangedExeCase> {};

TEST_P(ExeChangedAfterImport, UpdateRefusesAndLeavesWhatIsThere) {
    const ChangedExeCase& c = GetParam();
    ScratchDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(kExeName);
    ASSERT_TRUE(writeAll(path, syntheticExe()));
    ASSERT_TRUE(dir.handOver(path, 0644));
    ParameterSet imported;
    ASSERT_TRUE(ImportFromExe(path, imported.records()).ok());

    c.change(dir, path);
    const QStringList entriesBefore = dir.entries();
    const QByteArray bytesBefore = readAll(path);
    const mode_t modeBefore = modeOf(path);

    const ChildOutcome outcome =
        runInChild({.asActingUser = true, .fileSizeLimit = std::nullopt},
                   [&] { return outcomeOf(UpdateExe(path, imported.records())); });
    ASSERT_EQ(outcome.problem, "");
    EXPECT_EQ(outcome.kind, c.expected) << outcome.message;
    EXPECT_EQ(dir.entries(), entriesBefore);
    EXPECT_EQ(readAll(path), bytesBefore);
    EXPECT_EQ(modeOf(path), modeBefore);
}

INSTANTIATE_TEST_SUITE_P(
    RealFailures, ExeChangedAfterImport,
    testing::Values(
        ChangedExeCase{"Removed",
                       [](const ScratchDir&, const QString& path) { QFile::remove(path); },
                       FileErrorKind::NotFound},
        ChangedExeCase{"ReplacedByAShorterFile",
                       [](const ScratchDir& dir, const QString& path) {
                           writeAll(path, syntheticExe().first(kSyntheticExeSize / 3));
                           dir.handOver(path, 0644);
                       },
                       FileErrorKind::TooShort},
        ChangedExeCase{
            "CutOneByteShortOfTheParameters",
            [](const ScratchDir&, const QString& path) { QFile::resize(path, kExeMapEnd - 1); },
            FileErrorKind::TooShort},
        ChangedExeCase{"ReplacedByAFolder",
                       [](const ScratchDir& dir, const QString& path) {
                           QFile::remove(path);
                           QDir().mkdir(path);
                           dir.handOver(path, 0755);
                       },
                       FileErrorKind::CannotOpen},
        ChangedExeCase{"MadeReadOnly",
                       [](const ScratchDir& dir, const QString& path) { dir.handOver(path, 0444); },
                       FileErrorKind::NotWritable}),
    CaseName());

// Files and folders without permission, for the acting user.

struct PermissionCase {
    const char* name;
    QString fileName;
    std::optional<QByteArray> existing;
    mode_t fileMode;
    mode_t dirMode;
    FileErrorKind expected;
    // Runs in the child; reports the error and whether the records changed.
    std::function<ChildOutcome(const QString& path)> act;
};

// Names the case in gtest's failure reports.
void PrintTo(const PermissionCase& c, std::ostream* os) {
    *os << c.name;
}

ChildOutcome updateExe(const QString& path) {
    return outcomeOf(UpdateExe(path, editedSet().records()));
}

ChildOutcome savePhysics(const QString& path) {
    return outcomeOf(SavePhysicsFile(editedSet().records(), path));
}

// A failed read must leave every parameter as it was.
ChildOutcome readInto(const std::function<FileError(Records)>& read) {
    ParameterSet set = editedSet();
    const FileError error = read(set.records());
    const std::string changed = firstDifference(set.records(), editedSet().records());
    return outcomeOf(error,
                     error.ok() || changed.empty() ? "" : "a failed read changed " + changed);
}

ChildOutcome importExe(const QString& path) {
    return readInto([&path](Records r) { return ImportFromExe(path, r); });
}

ChildOutcome loadPhysics(const QString& path) {
    return readInto([&path](Records r) { return LoadPhysicsFile(r, path); });
}

class WithoutPermission : public testing::TestWithParam<PermissionCase> {};

TEST_P(WithoutPermission, IsRefusedAndChangesNothing) {
    const PermissionCase& c = GetParam();
    ScratchDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(c.fileName);
    if (c.existing) {
        ASSERT_TRUE(writeAll(path, *c.existing));
        ASSERT_TRUE(dir.handOver(path, c.fileMode));
    }
    ASSERT_TRUE(dir.handOver(dir.path(), c.dirMode));
    const QStringList entriesBefore = dir.entries();

    const ChildOutcome outcome = runInChild({.asActingUser = true, .fileSizeLimit = std::nullopt},
                                            [&] { return c.act(path); });
    ASSERT_EQ(outcome.problem, "");
    EXPECT_EQ(outcome.kind, c.expected) << outcome.message;
    if (c.expected == FileErrorKind::None) {
        return; // the control case: the acting user can do this at all
    }
    EXPECT_EQ(dir.entries(), entriesBefore);
    if (c.existing) {
        EXPECT_EQ(contentOf(path), *c.existing);
        EXPECT_EQ(modeOf(path), c.fileMode);
    }
}

INSTANTIATE_TEST_SUITE_P(RealFailures, WithoutPermission,
                         testing::Values(
                             // Controls: with permission the same operations succeed.
                             PermissionCase{"UpdateWithPermission", kExeName, syntheticExe(), 0644,
                                            0755, FileErrorKind::None, updateExe},
                             PermissionCase{"SaveWithPermission", kPhysicsName, std::nullopt, 0,
                                            0755, FileErrorKind::None, savePhysics},
                             PermissionCase{"UpdateReadOnlyExe", kExeName, syntheticExe(), 0444,
                                            0755, FileErrorKind::NotWritable, updateExe},
                             PermissionCase{"UpdateExeInReadOnlyFolder", kExeName, syntheticExe(),
                                            0644, 0555, FileErrorKind::NotWritable, updateExe},
                             PermissionCase{"UpdateUnreadableExe", kExeName, syntheticExe(), 0200,
                                            0755, FileErrorKind::CannotOpen, updateExe},
                             PermissionCase{"ImportUnreadableExe", kExeName, syntheticExe(), 0000,
                                            0755, FileErrorKind::CannotOpen, importExe},
                             PermissionCase{"SaveOverReadOnlyFile", kPhysicsName,
                                            encodePhysicsFile(factorySet().records()), 0444, 0755,
                                            FileErrorKind::NotWritable, savePhysics},
                             PermissionCase{"SaveOverFileInReadOnlyFolder", kPhysicsName,
                                            encodePhysicsFile(factorySet().records()), 0644, 0555,
                                            FileErrorKind::NotWritable, savePhysics},
                             PermissionCase{"SaveNewFileInReadOnlyFolder", kPhysicsName,
                                            std::nullopt, 0, 0555, FileErrorKind::NotWritable,
                                            savePhysics},
                             PermissionCase{"LoadUnreadableFile", kPhysicsName,
                                            encodePhysicsFile(factorySet().records()), 0000, 0755,
                                            FileErrorKind::CannotOpen, loadPhysics}),
                         CaseName());

// A pipe or a device where a file is expected: refused at once, and left
// what it is. A pipe would block the open until someone writes to it, or
// read as an empty file that "loads" nothing, and a save would rename a
// plain file over it; a child with an alarm turns a hang into a failure.
struct NotAFileCase {
    const char* name;
    QString path; // empty: a named pipe in the scratch folder
    std::function<ChildOutcome(const QString& path)> read;
};

void PrintTo(const NotAFileCase& c, std::ostream* os) {
    *os << c.name;
}

class NotARegularFile : public testing::TestWithParam<NotAFileCase> {};

TEST_P(NotARegularFile, IsRefusedAtOnce) {
    const NotAFileCase& c = GetParam();
    ScratchDir dir;
    ASSERT_TRUE(dir.isValid());
    QString path = c.path;
    if (path.isEmpty()) {
        path = dir.filePath(QStringLiteral("pipe"));
        ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0644), 0);
    }
    constexpr unsigned kSecondsAllowed = 20;
    const ChildOutcome outcome = runInChild({}, [&] {
        ::alarm(kSecondsAllowed);
        return c.read(path);
    });
    ASSERT_EQ(outcome.problem, "");
    EXPECT_NE(outcome.kind, FileErrorKind::None);
    EXPECT_NE(outcome.message.find("not a regular file"), std::string::npos) << outcome.message;
    EXPECT_FALSE(QFileInfo(path).isFile()) << "a plain file took its place";
}

INSTANTIATE_TEST_SUITE_P(RealFailures, NotARegularFile,
                         testing::Values(NotAFileCase{"ImportFromAPipe", {}, importExe},
                                         NotAFileCase{"UpdateOfAPipe", {}, updateExe},
                                         NotAFileCase{"LoadFromAPipe", {}, loadPhysics},
                                         NotAFileCase{"LoadFromADevice",
                                                      QStringLiteral("/dev/null"), loadPhysics},
                                         // Over a pipe only: a device in its place
                                         // would be lost if the save were not refused.
                                         NotAFileCase{"SaveOverAPipe", {}, savePhysics}),
                         CaseName());

} // namespace
} // namespace vantrel::test
