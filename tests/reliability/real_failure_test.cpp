// Failures that really happen: a write that runs into a file-size limit
// part-way through, gp3.exe changed behind the editor's back between the
// import and the update, and files or folders without write permission. The
// permission cases run in a child process as an unprivileged user, since
// root ignores permissions.
#include "file_fixtures.h"
#include "support/child_process.h"
#include "support/scratch_dir.h"

#include "gamefile/exemap.h"
#include "gamefile/gameexe.h"
#include "physfile/physfile.h"
#include "support/case_name.h"
#include "support/synthetic_exe.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <functional>

namespace vantrel::test {
namespace {

using test::PrintTo;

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

INSTANTIATE_TEST_SUITE_P(RealFailures, WriteBeyondFileSizeLimit,
                         testing::Values(SizeLimitCase{"UpdateExe", kExeName, syntheticExe(),
                                                       kSyntheticExeSize / 2, updateWithEditedSet},
                                         SizeLimitCase{"SavePhysicsFile", kPhysicsName,
                                                       encodePhysicsFile(factorySet().records()),
                                                       kPhysicsFileSize / 2, saveEditedSet}),
                         CaseName());

// What a replacement keeps of the file it replaces. Root plays the other
// users with ids the user database need not know: kWriter, a user in the
// file's group but not its owner, and kOtherGroup, a group that the acting
// user is not in.

constexpr uid_t kWriter = 4242;
constexpr gid_t kOtherGroup = 4300;

enum class Writer {
    Root,        // this process, when it runs as root
    ActingUser,  // the file's owner
    GroupMember, // kWriter, in the file's group
};

struct MetadataCase {
    const char* name;
    bool needsRoot;    // plays other users
    bool inOtherGroup; // the file and its folder belong to kOtherGroup
    mode_t mode;
    Writer writer;
    FileErrorKind expected;
    const char* refusal; // in the message of a refused case
};

struct Stat {
    uid_t uid;
    gid_t gid;
    mode_t mode;
};

Stat statOf(const QString& path) {
    struct stat info {};
    ::stat(QFile::encodeName(path).constData(), &info);
    return {info.st_uid, info.st_gid, info.st_mode & 07777};
}

ChildOptions optionsFor(Writer writer, gid_t fileGroup) {
    switch (writer) {
    case Writer::Root:
        return {};
    case Writer::ActingUser:
        return {.asActingUser = true};
    case Writer::GroupMember:
        return {.identity = Identity{kWriter, kWriter, {fileGroup}}};
    }
    return {};
}

class ReplacementKeeps : public testing::TestWithParam<MetadataCase> {};

TEST_P(ReplacementKeeps, ModeOwnerAndGroupOrRefusesBeforeWriting) {
    const MetadataCase& c = GetParam();
    if (c.needsRoot && !actingUser().dropsRoot) {
        GTEST_SKIP() << "plays other users, which only root can";
    }
    const ActingUser owner = actingUser();
    const gid_t group = c.inOtherGroup ? kOtherGroup : owner.gid;
    const struct {
        QString fileName;
        QByteArray existing;
        std::function<FileError(const QString& path)> write;
        QString copyName; // the safety copy a successful write leaves
    } writes[] = {
        {kExeName, syntheticExe(), updateWithEditedSet, kSafetyCopyName},
        {kPhysicsName, encodePhysicsFile(factorySet().records()), saveEditedSet, {}},
    };
    for (const auto& w : writes) {
        SCOPED_TRACE(w.fileName.toStdString());
        ScratchDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString path = dir.filePath(w.fileName);
        ASSERT_TRUE(writeAll(path, w.existing));
        const QByteArray folder = QFile::encodeName(dir.path());
        const QByteArray file = QFile::encodeName(path);
        ASSERT_EQ(::chown(folder.constData(), owner.uid, group), 0);
        ASSERT_EQ(::chmod(folder.constData(), 0770), 0);
        ASSERT_EQ(::chown(file.constData(), owner.uid, group), 0);
        ASSERT_EQ(::chmod(file.constData(), c.mode), 0);
        ASSERT_EQ(statOf(path).mode, c.mode);

        const ChildOutcome outcome =
            runInChild(optionsFor(c.writer, group), [&] { return outcomeOf(w.write(path)); });
        ASSERT_EQ(outcome.problem, "");
        EXPECT_EQ(outcome.kind, c.expected) << outcome.message;
        const Stat after = statOf(path);
        EXPECT_EQ(after.mode, c.mode) << std::oct << after.mode;
        EXPECT_EQ(after.gid, group);
        if (c.expected != FileErrorKind::None) {
            EXPECT_NE(outcome.message.find(c.refusal), std::string::npos) << outcome.message;
            EXPECT_EQ(readAll(path), w.existing);
            EXPECT_EQ(after.uid, owner.uid);
            EXPECT_EQ(dir.entries(), QStringList{w.fileName}) << "a refused update made a copy";
            continue;
        }
        EXPECT_NE(readAll(path), w.existing);
        if (!w.copyName.isEmpty()) {
            // The copy is the writer's own file, in the file's group, with its mode.
            const QString copy = dir.filePath(w.copyName);
            EXPECT_EQ(dir.entries(), (QStringList{w.fileName, w.copyName}));
            EXPECT_EQ(contentOf(copy), w.existing);
            const Stat copyStat = statOf(copy);
            EXPECT_EQ(copyStat.mode, c.mode) << std::oct << copyStat.mode;
            EXPECT_EQ(copyStat.gid, group);
            EXPECT_EQ(copyStat.uid, c.writer == Writer::GroupMember ? kWriter : owner.uid);
        } else {
            EXPECT_EQ(dir.entries(), QStringList{w.fileName});
        }
        if (c.writer != Writer::GroupMember) {
            EXPECT_EQ(after.uid, owner.uid);
            continue;
        }
        // The owner, no longer owning it, still reads and writes it as one of its group.
        EXPECT_EQ(after.uid, kWriter);
        const ChildOutcome ownerOpens = runInChild({.asActingUser = true}, [&] {
            const int fd = ::open(file.constData(), O_RDWR);
            const std::string problem = fd < 0 ? std::strerror(errno) : "";
            ::close(fd);
            return ChildOutcome{FileErrorKind::None, {}, problem};
        });
        EXPECT_EQ(ownerOpens.problem, "") << "its owner cannot open it any more";
    }
}

INSTANTIATE_TEST_SUITE_P(
    RealFailures, ReplacementKeeps,
    testing::Values(
        // Root (sudo) replacing a user's file keeps it the user's.
        MetadataCase{"RootKeepsOwnerGroupAndMode", true, false, 0640, Writer::Root,
                     FileErrorKind::None, ""},
        MetadataCase{"RootKeepsAReadOnlyMode", true, false, 0444, Writer::Root, FileErrorKind::None,
                     ""},
        // A change of owner clears set-ID bits; they are given back after it.
        MetadataCase{"RootKeepsSetIdBits", true, false, 06755, Writer::Root, FileErrorKind::None,
                     ""},
        MetadataCase{"OwnerKeepsTheSetGroupIdBit", false, false, 02770, Writer::ActingUser,
                     FileErrorKind::None, ""},
        // The owner is in the file's group: the replacement keeps the group,
        // and the owner keeps read and write access through it.
        MetadataCase{"GroupMemberKeepsTheGroup", true, false, 0660, Writer::GroupMember,
                     FileErrorKind::None, ""},
        // The owner is not in it: the owner would lose access, so nothing is written.
        MetadataCase{"GroupMemberWouldLockTheOwnerOut", true, true, 0660, Writer::GroupMember,
                     FileErrorKind::NotWritable, "would lose read and write access"},
        // Set-user-ID for another user than its owner: refused as well.
        MetadataCase{"GroupMemberOfASetUserIdFile", true, true, 04770, Writer::GroupMember,
                     FileErrorKind::NotWritable, "set-user-ID"}),
    CaseName());

// A gp3.exe that is a symbolic link: the update goes to the file at the end
// of its links, absolute or relative to the folder of the link that names
// them, and every link stays a link.
TEST(ReplacingAFile, ThroughSymbolicLinksWritesTheirTarget) {
    const struct {
        const char* name;
        std::vector<std::pair<QString, QString>> links; // name, what it holds, in order made
    } cases[] = {
        {"absolute", {{kExeName, QStringLiteral("@/game/game.bin")}}},
        {"relative", {{kExeName, QStringLiteral("game/game.bin")}}},
        {"chain",
         {{QStringLiteral("game/current"), QStringLiteral("game.bin")},
          {kExeName, QStringLiteral("game/current")}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("game")));
        const QString target = dir.filePath(QStringLiteral("game/game.bin"));
        ASSERT_TRUE(writeAll(target, syntheticExe()));
        for (const auto& [name, held] : c.links) {
            const QString text = held.startsWith('@') ? dir.path() + held.mid(1) : held;
            ASSERT_EQ(::symlink(QFile::encodeName(text).constData(),
                                QFile::encodeName(dir.filePath(name)).constData()),
                      0);
        }
        const QString link = dir.filePath(kExeName);

        ASSERT_TRUE(updateWithEditedSet(link).ok());
        for (const auto& [name, held] : c.links) {
            EXPECT_TRUE(QFileInfo(dir.filePath(name)).isSymLink()) << name.toStdString();
        }
        ParameterSet updated;
        ASSERT_TRUE(ImportFromExe(target, updated.records()).ok());
        EXPECT_EQ(updated.chassis.m_mass, editedSet().chassis.m_mass);
        // Nothing left beside the target: the game folder holds it and the links made there.
        QStringList expected{QStringLiteral("game.bin")};
        for (const auto& [name, held] : c.links) {
            if (name.startsWith(QStringLiteral("game/"))) {
                expected << name.mid(5);
            }
        }
        // The safety copy sits beside the target, with its content.
        expected << safetyCopyOf(QStringLiteral("game.bin"));
        expected.sort();
        EXPECT_EQ(dir.entries(), (QStringList{QStringLiteral("game"), kExeName}));
        EXPECT_FALSE(QFileInfo(safetyCopyOf(target)).isSymLink());
        EXPECT_EQ(readAll(safetyCopyOf(target)), syntheticExe());
        EXPECT_EQ(entriesOf(dir.filePath(QStringLiteral("game"))), expected);
    }
}

// gp3.exe a link from a read-only folder into a writable one: the safety
// copy belongs to the file, beside it, so the update goes through and
// leaves the link's folder as it was (before, the copy was to go beside the
// link, where it could not be made). The dry run says the same.
TEST(SafetyCopy, OfALinkFromAReadOnlyFolderGoesBesideTheFile) {
    ScratchDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString game = dir.filePath(QStringLiteral("game"));
    const QString links = dir.filePath(QStringLiteral("links"));
    ASSERT_TRUE(QDir().mkdir(game) && QDir().mkdir(links));
    const QString target = game + QStringLiteral("/gp3.exe");
    const QString link = links + QStringLiteral("/gp3.exe");
    ASSERT_TRUE(writeAll(target, syntheticExe()));
    ASSERT_TRUE(QFile::link(target, link));
    ASSERT_TRUE(dir.handOver(target, 0644) && dir.handOver(game, 0755) &&
                dir.handOver(links, 0555));

    for (const bool dryRun : {true, false}) {
        const ChildOutcome outcome =
            runInChild({.asActingUser = true, .fileSizeLimit = std::nullopt}, [&] {
                UpdateOptions options;
                options.dryRun = dryRun;
                return outcomeOf(UpdateExe(link, editedSet().records(), options));
            });
        ASSERT_EQ(outcome.problem, "");
        EXPECT_EQ(outcome.kind, FileErrorKind::None) << outcome.message;
    }
    EXPECT_EQ(readAll(safetyCopyOf(target)), syntheticExe());
    EXPECT_EQ(QDir(links).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{kExeName});
}

// gp3.exe changed between the import and the update. The update runs as the
// acting user, so that a read-only file is read-only for it.

struct ChangedExeCase {
    const char* name;
    std::function<void(const ScratchDir& dir, const QString& path)> change;
    FileErrorKind expected;
};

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
        ChangedExeCase{"ReplacedByAFileWithoutTheSignature",
                       [](const ScratchDir& dir, const QString& path) {
                           writeAll(path, QByteArray(kSyntheticExeSize, '\0'));
                           dir.handOver(path, 0644);
                       },
                       FileErrorKind::NotGameExe},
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

ChildOutcome updateExeOutcome(const QString& path) {
    return outcomeOf(updateWithEditedSet(path));
}

ChildOutcome savePhysicsOutcome(const QString& path) {
    return outcomeOf(saveEditedSet(path));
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
    return readInto([&path](Records r) { return LoadPhysicsFile(path, r); });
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
    // A write refused for want of permission says what would let it go ahead.
    if (c.expected == FileErrorKind::NotWritable) {
        const std::string way = c.fileName == kExeName ? "keep the game in a folder of its own"
                                                       : "choose a folder of your own";
        EXPECT_NE(outcome.message.find("this user may not write there: start Vantrel as a user "
                                       "who may write there, or " +
                                       way + "; nothing was written"),
                  std::string::npos)
            << outcome.message;
    }
}

INSTANTIATE_TEST_SUITE_P(
    RealFailures, WithoutPermission,
    testing::Values(
        // Controls: with permission the same operations succeed.
        PermissionCase{"UpdateWithPermission", kExeName, syntheticExe(), 0644, 0755,
                       FileErrorKind::None, updateExeOutcome},
        PermissionCase{"SaveWithPermission", kPhysicsName, std::nullopt, 0, 0755,
                       FileErrorKind::None, savePhysicsOutcome},
        PermissionCase{"UpdateReadOnlyExe", kExeName, syntheticExe(), 0444, 0755,
                       FileErrorKind::NotWritable, updateExeOutcome},
        PermissionCase{"UpdateExeInReadOnlyFolder", kExeName, syntheticExe(), 0644, 0555,
                       FileErrorKind::NotWritable, updateExeOutcome},
        PermissionCase{"UpdateUnreadableExe", kExeName, syntheticExe(), 0200, 0755,
                       FileErrorKind::CannotOpen, updateExeOutcome},
        PermissionCase{"ImportUnreadableExe", kExeName, syntheticExe(), 0000, 0755,
                       FileErrorKind::CannotOpen, importExe},
        PermissionCase{"SaveOverReadOnlyFile", kPhysicsName,
                       encodePhysicsFile(factorySet().records()), 0444, 0755,
                       FileErrorKind::NotWritable, savePhysicsOutcome},
        PermissionCase{"SaveOverFileInReadOnlyFolder", kPhysicsName,
                       encodePhysicsFile(factorySet().records()), 0644, 0555,
                       FileErrorKind::NotWritable, savePhysicsOutcome},
        PermissionCase{"SaveNewFileInReadOnlyFolder", kPhysicsName, std::nullopt, 0, 0555,
                       FileErrorKind::NotWritable, savePhysicsOutcome},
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
                                         NotAFileCase{"UpdateOfAPipe", {}, updateExeOutcome},
                                         NotAFileCase{"LoadFromAPipe", {}, loadPhysics},
                                         NotAFileCase{"LoadFromADevice",
                                                      QStringLiteral("/dev/null"), loadPhysics},
                                         // Over a pipe only: a device in its place
                                         // would be lost if the save were not refused.
                                         NotAFileCase{"SaveOverAPipe", {}, savePhysicsOutcome}),
                         CaseName());

} // namespace
} // namespace vantrel::test
