// What a replacement carries and what it never does, on the real file
// system: extended attributes and access control lists stay, temporary
// files of killed runs go and nothing else does, every name the system takes
// can be replaced, a change another program made meanwhile is never lost,
// and a huge sparse gp3.exe is updated in little memory and stays sparse.
#include "file_fixtures.h"
#include "support/child_process.h"
#include "support/nth_fault.h"
#include "support/scratch_dir.h"

#include "fileio/fileio.h"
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
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <utility>

#if defined(__SANITIZE_ADDRESS__)
#define VANTREL_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VANTREL_ADDRESS_SANITIZER 1
#endif
#endif
#ifdef VANTREL_ADDRESS_SANITIZER
// The sanitizer reserves far more address space for itself than any limit.
constexpr bool kAddressSpaceCanBeLimited = false;
#else
constexpr bool kAddressSpaceCanBeLimited = true;
#endif

namespace vantrel::test {
namespace {

using test::PrintTo;

// The two writes of the program, each on a file of its own kind.
struct Write {
    const char* name;
    QString fileName;
    QByteArray existing;
    FileError (*write)(const QString& path);
};

const Write kWrites[] = {
    {"UpdateExe", kExeName, syntheticExe(), updateWithEditedSet},
    {"SavePhysicsFile", kPhysicsName, encodePhysicsFile(factorySet().records()), saveEditedSet},
};

QByteArray nameOf(const QString& path) {
    return QFile::encodeName(path);
}

// --- Extended attributes and access control lists ---

// A POSIX access control list in the binary form Linux keeps it in as an
// extended attribute: version 2, then tag, permissions and id of each entry,
// little-endian, sorted by tag and id.
struct AclEntry {
    std::uint16_t tag;
    std::uint16_t permissions;
    std::uint32_t id;
};
constexpr std::uint16_t kUserObj = 0x01, kUser = 0x02, kGroupObj = 0x04, kMask = 0x10,
                        kOther = 0x20;
constexpr std::uint32_t kNoId = 0xFFFFFFFF;

QByteArray accessList(std::initializer_list<AclEntry> entries) {
    QByteArray bytes;
    const auto put = [&bytes](std::uint32_t value, int width) {
        for (int i = 0; i < width; ++i) {
            bytes.append(static_cast<char>((value >> (8 * i)) & 0xFF));
        }
    };
    put(2, 4);
    for (const AclEntry& e : entries) {
        put(e.tag, 2);
        put(e.permissions, 2);
        put(e.id, 4);
    }
    return bytes;
}

// Every extended attribute but the security label, which the system gives.
std::map<QByteArray, QByteArray> attributesOf(const QString& path) {
    std::map<QByteArray, QByteArray> attributes;
    char names[4096];
    const ssize_t length = ::listxattr(nameOf(path).constData(), names, sizeof names);
    for (ssize_t at = 0; at < length; at += static_cast<ssize_t>(std::strlen(names + at)) + 1) {
        const QByteArray name(names + at);
        char value[4096];
        const ssize_t size =
            ::getxattr(nameOf(path).constData(), name.constData(), value, sizeof value);
        if (name != "security.selinux" && size >= 0) {
            attributes[name] = QByteArray(value, size);
        }
    }
    return attributes;
}

bool setAttribute(const QString& path, const char* name, const QByteArray& value) {
    return ::setxattr(nameOf(path).constData(), name, value.constData(),
                      static_cast<std::size_t>(value.size()), 0) == 0;
}

class AttributesOf : public testing::TestWithParam<Write> {};

TEST_P(AttributesOf, TheFileAreCarriedAndNoneAdded) {
    const Write& w = GetParam();
    ScratchDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(w.fileName);
    const QString plain = dir.filePath(QStringLiteral("plain") + w.fileName);
    ASSERT_TRUE(writeAll(path, w.existing) && writeAll(plain, w.existing));
    ASSERT_TRUE(dir.handOver(path, 0640) && dir.handOver(plain, 0640));
    // A user and a group the list names besides the owner, and a default
    // list of the folder that a new file there inherits.
    const QByteArray fileList = accessList({{kUserObj, 6, kNoId},
                                            {kUser, 6, 4242},
                                            {kGroupObj, 4, kNoId},
                                            {kMask, 6, kNoId},
                                            {kOther, 0, kNoId}});
    const QByteArray folderList = accessList({{kUserObj, 7, kNoId},
                                              {kUser, 7, 4243},
                                              {kGroupObj, 5, kNoId},
                                              {kMask, 7, kNoId},
                                              {kOther, 5, kNoId}});
    if (!setAttribute(path, "user.vantrel.note", "kept as it was") ||
        !setAttribute(path, "system.posix_acl_access", fileList) ||
        !setAttribute(dir.path(), "system.posix_acl_default", folderList)) {
        GTEST_SKIP() << "no extended attributes or access control lists here: "
                     << std::strerror(errno);
    }
    for (const QString& file : {path, plain}) {
        SCOPED_TRACE(file.toStdString());
        const auto before = attributesOf(file);
        const mode_t modeBefore = modeOf(file);
        const ChildOutcome outcome =
            runInChild({.asActingUser = true}, [&] { return outcomeOf(w.write(file)); });
        ASSERT_EQ(outcome.problem, "");
        ASSERT_EQ(outcome.kind, FileErrorKind::None) << outcome.message;
        EXPECT_NE(readAll(file), w.existing);
        EXPECT_EQ(attributesOf(file), before);
        EXPECT_EQ(modeOf(file), modeBefore);
        if (w.write == updateWithEditedSet) {
            // Its safety copy carries them too, and no more.
            EXPECT_EQ(attributesOf(safetyCopyOf(file)), before);
            EXPECT_EQ(modeOf(safetyCopyOf(file)), modeBefore);
        }
    }
    EXPECT_EQ(attributesOf(path).count("system.posix_acl_access"), 1u);
    EXPECT_EQ(attributesOf(plain).count("system.posix_acl_access"), 0u)
        << "the folder's default list was added";
}

INSTANTIATE_TEST_SUITE_P(RealFiles, AttributesOf, testing::ValuesIn(kWrites), CaseName());

// --- Temporary files of killed runs ---

// Fails nothing; at the chosen operation it ends the process as a kill
// would, or holds it there until it is killed.
class StopAt : public FaultInjector {
public:
    StopAt(FileOp op, std::function<void()> stop)
        : m_op(op)
        , m_stop(std::move(stop)) {
        setFaultInjector(this);
    }
    ~StopAt() override { setFaultInjector(nullptr); }
    bool shouldFail(FileOp op, const QString&) override {
        if (op == m_op) {
            m_stop();
        }
        return false;
    }

private:
    FileOp m_op;
    std::function<void()> m_stop;
};

// The names in the folder that were not there before.
QStringList newEntries(const ScratchDir& dir, const QStringList& before) {
    QStringList added;
    for (const QString& name : dir.entries()) {
        if (!before.contains(name)) {
            added << name;
        }
    }
    return added;
}

// An update held just before its rename until it is killed, as a kill at
// that moment leaves it: its temporary file, named. Until then (and while it
// is not reaped) its writer is alive.
class RunningUpdate {
public:
    RunningUpdate(const ScratchDir& dir, const QString& path) {
        const QStringList before = dir.entries();
        int ready[2];
        EXPECT_EQ(::pipe(ready), 0);
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(ready[0]);
            const StopAt hold(FileOp::Rename, [fd = ready[1]] {
                if (::write(fd, "r", 1) != 1) {
                    ::_exit(1);
                }
                for (;;) {
                    ::pause();
                }
            });
            // Held at the rename until killed: the update never returns.
            static_cast<void>(updateWithEditedSet(path));
            ::_exit(0);
        }
        ::close(ready[1]);
        char byte = 0;
        EXPECT_EQ(::read(ready[0], &byte, 1), 1);
        ::close(ready[0]);
        m_leftover = newEntries(dir, before).value(0);
    }
    ~RunningUpdate() { kill(); }
    RunningUpdate(const RunningUpdate&) = delete;
    RunningUpdate& operator=(const RunningUpdate&) = delete;

    QString leftover() const { return m_leftover; }
    void kill() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
            m_pid = -1;
        }
    }

private:
    pid_t m_pid = -1;
    QString m_leftover;
};

TEST(TemporaryFiles, OfDeadRunsAreRemovedAndNothingElse) {
    ScratchDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(kExeName);
    const QString other = dir.filePath(QStringLiteral("other.exe"));
    ASSERT_TRUE(writeAll(path, syntheticExe()) && writeAll(other, syntheticExe()));
    // With their safety copies there, each run leaves only its own temporary file.
    const QString otherCopy = safetyCopyOf(QStringLiteral("other.exe"));
    ASSERT_TRUE(writeAll(dir.filePath(kSafetyCopyName), syntheticExe()));
    ASSERT_TRUE(writeAll(dir.filePath(otherCopy), syntheticExe()));

    RunningUpdate dead(dir, path);
    RunningUpdate deadToo(dir, path);
    RunningUpdate deadFolder(dir, path);
    RunningUpdate deadLink(dir, path);
    RunningUpdate ofAnotherFile(dir, other);
    const RunningUpdate running(dir, path);
    for (RunningUpdate* run : {&dead, &deadToo, &deadFolder, &deadLink, &ofAnotherFile}) {
        ASSERT_FALSE(run->leftover().isEmpty());
        run->kill();
    }
    ASSERT_FALSE(running.leftover().isEmpty());
    const QString name = dead.leftover();
    EXPECT_TRUE(name.startsWith('.')) << "a temporary file is hidden";
    // Our names on things that are no regular file, and names like ours.
    const QString folder = deadFolder.leftover();
    const QString link = deadLink.leftover();
    ASSERT_TRUE(QFile::remove(dir.filePath(folder)) && QDir(dir.path()).mkdir(folder));
    ASSERT_TRUE(QFile::remove(dir.filePath(link)) && QFile::link(path, dir.filePath(link)));
    // The dead writer's pid with a leading zero: another program's name,
    // though it reads as the same number.
    QStringList parts = name.split(QLatin1Char('.'));
    parts[3].prepend(QLatin1Char('0'));
    const QStringList lookAlikes = {name + QLatin1Char('0'), name.chopped(1), name.mid(1),
                                    parts.join(QLatin1Char('.')),
                                    kExeName + QStringLiteral(".Ab12Cd")};
    for (const QString& lookAlike : lookAlikes) {
        ASSERT_TRUE(writeAll(dir.filePath(lookAlike), "not ours"));
    }

    ASSERT_TRUE(updateWithEditedSet(path).ok());
    QStringList expected =
        QStringList{
            kExeName, kSafetyCopyName,          QStringLiteral("other.exe"), otherCopy, folder,
            link,     ofAnotherFile.leftover(), running.leftover()} +
        lookAlikes;
    expected.sort();
    EXPECT_EQ(dir.entries(), expected)
        << "to be removed: " << name.toStdString() << " " << deadToo.leftover().toStdString();
}

TEST(TemporaryFiles, OfARunKilledMeanwhileGoWithTheNextUpdate) {
    ScratchDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(kExeName);
    ASSERT_TRUE(writeAll(path, syntheticExe()));
    ASSERT_TRUE(writeAll(dir.filePath(kSafetyCopyName), syntheticExe()));
    RunningUpdate running(dir, path);
    ASSERT_TRUE(updateWithEditedSet(path).ok());
    EXPECT_EQ(dir.entries().size(), 3) << "a living writer's file was removed";
    running.kill();
    ASSERT_TRUE(updateWithEditedSet(path).ok());
    EXPECT_EQ(dir.entries(), (QStringList{kExeName, kSafetyCopyName}));
}

// A run killed inside a replacement may leave the original under its
// temporary name only, with no file at its own name: while gp3.exe is
// missing, a restore from its safety copy removes no leftover of its name.
TEST(TemporaryFiles, AreKeptWhileTheFileIsMissing) {
    GameFolder game;
    ASSERT_TRUE(game.ready());
    const QByteArray kept = SyntheticExe().putStoredValues(editedSet().records()).bytes();
    ASSERT_TRUE(writeAll(game.copy, kept));
    RunningUpdate killed(game.dir, game.exe);
    ASSERT_FALSE(killed.leftover().isEmpty());
    killed.kill();
    const QString leftover = game.dir.filePath(killed.leftover());
    ASSERT_TRUE(QFile::remove(leftover) && QFile::rename(game.exe, leftover));

    ASSERT_TRUE(restoreExe(game.exe).ok());
    EXPECT_EQ(readAll(game.exe), kept);
    EXPECT_TRUE(readAll(leftover) == game.original) << "the last copy of the original was removed";
    EXPECT_EQ(game.dir.entries().size(), 3);
}

// Where /proc is missing the temporary file cannot be created unnamed: it is
// named from the start, so a run killed while it writes leaves it, and the
// next update removes it.
ChildOutcome killedWriteAndUpdateWithoutProc(const ScratchDir& dir, const QString& path) {
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("none", "/proc", "tmpfs", 0, nullptr) != 0) {
        return {FileErrorKind::None, std::string("cannot hide /proc: ") + std::strerror(errno), {}};
    }
    const pid_t killed = ::fork();
    if (killed == 0) {
        const StopAt die(FileOp::Write, [] { ::_exit(0); });
        // The child ends inside the write; getting past it is the failure.
        static_cast<void>(updateWithEditedSet(path));
        ::_exit(1);
    }
    ::waitpid(killed, nullptr, 0);
    if (dir.entries().size() != 2) {
        return {FileErrorKind::None, {}, "the killed run left no named temporary file"};
    }
    const FileError error = updateWithEditedSet(path);
    const bool cleaned = dir.entries() == QStringList{kExeName, kSafetyCopyName};
    return outcomeOf(error, cleaned ? "" : "left: " + dir.entries().join(' ').toStdString());
}

TEST(TemporaryFiles, AreNamedFromTheStartWithoutProc) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "hiding /proc needs root";
    }
    ScratchDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(kExeName);
    ASSERT_TRUE(writeAll(path, syntheticExe()));
    const ChildOutcome outcome =
        runInChild({}, [&] { return killedWriteAndUpdateWithoutProc(dir, path); });
    if (outcome.message.starts_with("cannot hide /proc")) {
        GTEST_SKIP() << outcome.message;
    }
    ASSERT_EQ(outcome.problem, "");
    EXPECT_EQ(outcome.kind, FileErrorKind::None) << outcome.message;
    ParameterSet updated;
    ASSERT_TRUE(ImportFromExe(path, updated.records()).ok());
    EXPECT_EQ(updated.chassis.m_mass, editedSet().chassis.m_mass);
}

// --- Names of every length the system takes ---

// A folder deep enough below base that a file named with nameLength more
// bytes has a path of exactly totalLength bytes.
QString folderFor(const QString& base, int totalLength, int& nameLength) {
    constexpr int kComponent = 200;
    constexpr int kShortestName = 16;
    QString folder = base;
    while (folder.size() + 1 + kComponent + 1 + kShortestName <= totalLength) {
        folder += QLatin1Char('/') + QString(kComponent, QLatin1Char('d'));
        EXPECT_EQ(::mkdir(nameOf(folder).constData(), 0755), 0) << std::strerror(errno);
    }
    nameLength = totalLength - static_cast<int>(folder.size()) - 1;
    return folder;
}

QString nameOfLength(int length, const QString& suffix) {
    return QString(length - static_cast<int>(suffix.size()), QLatin1Char('n')) + suffix;
}

struct LongNameCase {
    const char* name;
    int pathLength; // 0: a name of NAME_MAX bytes in the scratch folder
};

class LongNames : public testing::TestWithParam<LongNameCase> {};

TEST_P(LongNames, AreReplacedLikeShortOnes) {
    const LongNameCase& c = GetParam();
    ScratchDir dir;
    ASSERT_TRUE(dir.isValid());
    int nameLength = NAME_MAX;
    const QString folder =
        c.pathLength == 0 ? dir.path() : folderFor(dir.path(), c.pathLength, nameLength);
    ASSERT_LE(nameLength, NAME_MAX);
    for (const Write& w : kWrites) {
        SCOPED_TRACE(w.name);
        const QString suffix = w.fileName.mid(w.fileName.lastIndexOf('.'));
        // The longest name beside which the safety copy's name still fits.
        const bool copied = w.write == updateWithEditedSet;
        const int length =
            copied && c.pathLength == 0 ? nameLength - kSafetyCopySuffixLength : nameLength;
        const QString path = folder + QLatin1Char('/') + nameOfLength(length, suffix);
        if (c.pathLength != 0) {
            ASSERT_EQ(nameOf(path).size(), c.pathLength);
        }
        ASSERT_TRUE(writeAll(path, w.existing));
        const FileError error = w.write(path);
        EXPECT_TRUE(error.ok()) << error.message().toStdString();
        EXPECT_FALSE(error.reason.contains(QStringLiteral("Unknown error")));
        EXPECT_NE(readAll(path), w.existing);
        ParameterSet read;
        const FileError readError = w.write == updateWithEditedSet
                                        ? ImportFromExe(path, read.records())
                                        : LoadPhysicsFile(path, read.records());
        EXPECT_TRUE(readError.ok()) << readError.message().toStdString();
        EXPECT_EQ(read.chassis.m_mass, editedSet().chassis.m_mass);
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), copied ? 2 : 1);
        ASSERT_TRUE(QFile::remove(path));
        if (copied) {
            // Through its folder: its path may be longer than the system takes.
            const QByteArray copyName = nameOf(QFileInfo(safetyCopyOf(path)).fileName());
            const int folderFd = ::open(nameOf(folder).constData(), O_RDONLY | O_DIRECTORY);
            struct stat info {};
            EXPECT_EQ(::fstatat(folderFd, copyName.constData(), &info, 0), 0);
            EXPECT_EQ(info.st_size, w.existing.size());
            EXPECT_EQ(::unlinkat(folderFd, copyName.constData(), 0), 0);
            ::close(folderFd);
        }
    }
}

// A game executable whose name leaves no room for the safety copy's is not
// written: there would be no copy to go back to.
TEST(LongNames, WithoutRoomForTheSafetyCopyAreNotUpdated) {
    ScratchDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(nameOfLength(NAME_MAX, QStringLiteral(".exe")));
    ASSERT_TRUE(writeAll(path, syntheticExe()));
    const FileError error = updateWithEditedSet(path);
    EXPECT_EQ(error.kind, FileErrorKind::NotWritable) << error.message().toStdString();
    EXPECT_TRUE(error.reason.contains(QStringLiteral("could not make the safety copy")));
    EXPECT_TRUE(error.reason.contains(QString::fromLocal8Bit(std::strerror(ENAMETOOLONG))))
        << error.reason.toStdString();
    EXPECT_EQ(readAll(path), syntheticExe());
    EXPECT_EQ(dir.entries().size(), 1);
}

INSTANTIATE_TEST_SUITE_P(RealFiles, LongNames,
                         testing::Values(LongNameCase{"NameOf255Bytes", 0},
                                         LongNameCase{"PathOfPathMaxLessOne", PATH_MAX - 1}),
                         CaseName());

// --- A change another program makes while the replacement is written ---

struct ChangeCase {
    const char* name;
    bool existing; // the file is there when the write begins
    std::function<void(const QString& path)> change;
    FileOp before = FileOp::Rename; // Copy: only the update copies
};

// A byte changed in place, with the modification time set back: only the
// change time tells.
void rewriteInPlace(const QString& path) {
    struct stat before {};
    const QByteArray name = nameOf(path);
    ::stat(name.constData(), &before);
    const int fd = ::open(name.constData(), O_WRONLY);
    ASSERT_EQ(::pwrite(fd, "\x5A", 1, 50), 1);
    ::close(fd);
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, name.constData(), times, 0), 0);
}

void append(const QString& path) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write("appended by another program");
}

void replaceByRename(const QString& path) {
    const QString copy = path + QStringLiteral(".other");
    ASSERT_TRUE(writeAll(copy, readAll(path)));
    ASSERT_EQ(::rename(nameOf(copy).constData(), nameOf(path).constData()), 0);
}

// Another file takes the name once the checks have read the first one.
void swapForZeros(const QString& path) {
    const QString other = path + QStringLiteral(".other");
    ASSERT_TRUE(writeAll(other, QByteArray(QFileInfo(path).size(), '\0')));
    ASSERT_EQ(::rename(nameOf(other).constData(), nameOf(path).constData()), 0);
}

void cutToHalf(const QString& path) {
    ASSERT_TRUE(QFile::resize(path, QFileInfo(path).size() / 2));
}

void create(const QString& path) {
    ASSERT_TRUE(writeAll(path, "created by another program"));
}

class ChangedMeanwhile : public testing::TestWithParam<ChangeCase> {};

TEST_P(ChangedMeanwhile, IsRefusedAndTheChangeKept) {
    const ChangeCase& c = GetParam();
    for (const Write& w : kWrites) {
        // An update needs a file to begin with; only an update copies.
        const bool applies = w.write == updateWithEditedSet ? c.existing : c.before != FileOp::Copy;
        if (!applies) {
            continue;
        }
        SCOPED_TRACE(w.name);
        ScratchDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString path = dir.filePath(w.fileName);
        if (c.existing) {
            ASSERT_TRUE(writeAll(path, w.existing));
        }
        QByteArray changed;
        FileError error;
        {
            const ActAt other(c.before, [&] {
                c.change(path);
                changed = readAll(path);
            });
            error = w.write(path);
        }
        EXPECT_EQ(error.kind, FileErrorKind::Changed) << error.message().toStdString();
        EXPECT_TRUE(error.reason.contains(QStringLiteral("another program")));
        EXPECT_FALSE(changed.isEmpty());
        EXPECT_EQ(readAll(path), changed) << "the other program's change was lost";
        // An update's safety copy, named before the change came, is a copy
        // of the file as it was and stays: another writer may rely on it.
        const QString copy = safetyCopyOf(w.fileName);
        const bool copyNamed = w.write == updateWithEditedSet && dir.entries().contains(copy);
        const QStringList expected =
            copyNamed ? QStringList{w.fileName, copy} : QStringList{w.fileName};
        EXPECT_EQ(dir.entries(), expected);
        if (copyNamed) {
            EXPECT_EQ(readAll(dir.filePath(copy)), w.existing);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    RealFiles, ChangedMeanwhile,
    testing::Values(ChangeCase{"RewrittenInPlace", true, rewriteInPlace},
                    ChangeCase{"Appended", true, append},
                    ChangeCase{"ReplacedByRename", true, replaceByRename},
                    ChangeCase{"CreatedMeanwhile", false, create},
                    ChangeCase{"SwappedAfterTheChecks", true, swapForZeros, FileOp::Owner},
                    ChangeCase{"CutWhileCopied", true, cutToHalf, FileOp::Copy}),
    CaseName());

// --- A huge sparse gp3.exe ---

constexpr qint64 kMiB = 1024 * 1024;
constexpr qint64 kHugeSize = 3 * 1024 * kMiB;
// Far below the file's size, far above what a small buffer needs.
constexpr qint64 kAddressSpace = 512 * kMiB;
constexpr long kMemoryGrowthKb = 64 * 1024;
constexpr qint64 kAllocatedAtMost = 64 * kMiB;

qint64 allocatedBytes(const QString& path) {
    struct stat info {};
    ::stat(nameOf(path).constData(), &info);
    return static_cast<qint64>(info.st_blocks) * 512;
}

TEST(HugeSparseExe, IsUpdatedInLittleMemoryAndStaysSparse) {
    ScratchDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(kExeName);
    const QByteArray head = syntheticExe();
    ASSERT_TRUE(writeAll(path, head));
    ASSERT_EQ(::truncate(nameOf(path).constData(), kHugeSize), 0);
    if (allocatedBytes(path) > kAllocatedAtMost) {
        GTEST_SKIP() << "this file system makes no sparse files";
    }
    ChildOptions options;
    if (kAddressSpaceCanBeLimited) {
        options.memoryLimit = kAddressSpace;
    }
    const ChildOutcome outcome =
        runInChild(options, [&] { return outcomeOf(updateWithEditedSet(path)); });
    ASSERT_EQ(outcome.problem, "");
    ASSERT_EQ(outcome.kind, FileErrorKind::None) << outcome.message;
    RecordProperty("MemoryGrowthKb", std::to_string(outcome.memoryGrowthKb));
    std::printf("the update raised peak memory by %ld KiB; allocated after it: %lld KiB\n",
                outcome.memoryGrowthKb, static_cast<long long>(allocatedBytes(path) / 1024));
    EXPECT_LT(outcome.memoryGrowthKb, kMemoryGrowthKb);

    EXPECT_EQ(QFileInfo(path).size(), kHugeSize);
    EXPECT_LE(allocatedBytes(path), kAllocatedAtMost) << "the holes were filled";
    ParameterSet updated;
    ASSERT_TRUE(ImportFromExe(path, updated.records()).ok());
    EXPECT_EQ(updated.chassis.m_mass, editedSet().chassis.m_mass);
    EXPECT_EQ(updated.drivetrain.m_maxRpm, editedSet().drivetrain.m_maxRpm);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.read(1000), head.first(1000)) << "bytes before the map changed";
    ASSERT_TRUE(file.seek(kExeMapEnd));
    EXPECT_EQ(file.read(head.size() - kExeMapEnd), head.mid(kExeMapEnd));
    ASSERT_TRUE(file.seek(kHugeSize - 4096));
    EXPECT_EQ(file.read(4096), QByteArray(4096, '\0'));
}

// A restore copies the safety copy as an update copies gp3.exe: in a
// small buffer, holes kept (before, it read the copy whole: 3.16 GB, and
// std::bad_alloc under this limit).
TEST(HugeSparseExe, IsRestoredInLittleMemoryAndStaysSparse) {
    GameFolder game(SyntheticExe().putStoredValues(editedSet().records()).bytes());
    ASSERT_TRUE(game.ready());
    const QString& path = game.exe; // captured below: no structured binding
    const QString& copy = game.copy;
    const QByteArray head = syntheticExe();
    ASSERT_TRUE(writeAll(copy, head));
    for (const QString& file : {path, copy}) {
        ASSERT_EQ(::truncate(nameOf(file).constData(), kHugeSize), 0);
    }
    if (allocatedBytes(copy) > kAllocatedAtMost) {
        GTEST_SKIP() << "this file system makes no sparse files";
    }
    ChildOptions options;
    if (kAddressSpaceCanBeLimited) {
        options.memoryLimit = kAddressSpace;
    }
    const ChildOutcome outcome = runInChild(options, [&] { return outcomeOf(restoreExe(path)); });
    ASSERT_EQ(outcome.problem, "");
    ASSERT_EQ(outcome.kind, FileErrorKind::None) << outcome.message;
    EXPECT_LT(outcome.memoryGrowthKb, kMemoryGrowthKb);
    EXPECT_EQ(QFileInfo(path).size(), kHugeSize);
    EXPECT_LE(allocatedBytes(path), kAllocatedAtMost) << "the holes were filled";
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.read(head.size()), head);
}

} // namespace
} // namespace vantrel::test
