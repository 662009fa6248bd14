// Where two writers meet, and what stands at the safety copy's name: two
// first updates at once, a link swapped while a physics file is saved,
// links and other names at the copy's name, a copy changed while it is
// restored, and the metadata a copy and a restore carry.
#include "file_fixtures.h"
#include "support/nth_fault.h"
#include "support/scratch_dir.h"

#include "fileio/fileio.h"
#include "gamefile/gameexe.h"
#include "physfile/physfile.h"
#include "support/case_name.h"
#include "support/literal_exe_map.h"
#include "support/synthetic_exe.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <thread>
#include <utility>

namespace vantrel::test {
namespace {

using test::PrintTo;

QByteArray nameOf(const QString& path) {
    return QFile::encodeName(path);
}

ParameterSet setWithMass(double mass) {
    ParameterSet set = factorySet();
    set.chassis.m_mass = mass;
    return set;
}

double massIn(const QString& exe) {
    ParameterSet imported;
    EXPECT_TRUE(ImportFromExe(exe, imported.records()).ok());
    return imported.chassis.m_mass;
}

// --- Two first updates at once ---

// Holds the first update of a child process at the sync of its safety
// copy's folder, the copy then complete and named, until the parent says
// go: the parent's own update meanwhile finds the copy and relies on it.
// The child then finds gp3.exe changed and gives up; the copy must stay,
// for it is the only copy of the original there is.
TEST(TwoFirstUpdates, TheSafetyCopyOneReliesOnIsNeverTakenAway) {
    GameFolder game;
    ASSERT_TRUE(game.ready());
    auto& [dir, exe, copy, original] = game;
    int held[2];
    int go[2];
    ASSERT_EQ(::pipe(held), 0);
    ASSERT_EQ(::pipe(go), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        char byte = 0;
        const ActAt hold(FileOp::SyncFolder, [&] {
            (void)!::write(held[1], "h", 1);
            (void)!::read(go[0], &byte, 1);
        });
        const FileError error = UpdateExe(exe, setWithMass(610).records());
        ::_exit(error.kind == FileErrorKind::Changed ? 0 : 1);
    }
    char byte = 0;
    ASSERT_EQ(::read(held[0], &byte, 1), 1);
    ASSERT_TRUE(QFileInfo::exists(copy)) << "the first update holds with its copy named";
    UpdateResult made{.safetyCopyMade = QStringLiteral("none yet")};
    const FileError second = UpdateExe(exe, setWithMass(580).records(), {}, &made);
    EXPECT_TRUE(second.ok()) << second.message().toStdString();
    EXPECT_EQ(made.safetyCopyMade, QString()) << "the second update made a copy of its own";
    ASSERT_EQ(::write(go[1], "g", 1), 1);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the first update did not give up as changed meanwhile";
    for (const int fd : {held[0], held[1], go[0], go[1]}) {
        ::close(fd);
    }
    EXPECT_EQ(massIn(exe), 580);
    ASSERT_TRUE(QFileInfo::exists(copy)) << "the copy the second update relied on is gone";
    EXPECT_EQ(readAll(copy), original);
    EXPECT_EQ(dir.entries(), (QStringList{kExeName, kSafetyCopyName}));
}

// --- A link swapped while a physics file is saved ---

// Another program flips car.qvp between a link to a.qvp and one to a
// game executable in another folder while saves run: the rule "only over a
// physics file" is judged on the file the save opens, so the executable is
// never replaced, whichever way each save finds the link. Before, it was
// judged on a name resolved earlier: the other file was replaced in about
// 3 of 10 saves.
TEST(LinkSwappedDuringSave, NeverReplacesTheOtherFile) {
    ScratchDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("other")));
    const QString link = dir.filePath(kPhysicsName);
    const QString physics = dir.filePath(QStringLiteral("a.qvp"));
    const QString exe = dir.filePath(QStringLiteral("other/") + kExeName);
    const QByteArray exeBytes = syntheticExe();
    ASSERT_TRUE(writeAll(physics, encodePhysicsFile(factorySet().records())));
    ASSERT_TRUE(writeAll(exe, exeBytes));
    const QString toPhysics = dir.filePath(QStringLiteral("link-a"));
    const QString toExe = dir.filePath(QStringLiteral("link-exe"));
    std::atomic<bool> done{false};
    std::thread flipper([&] {
        while (!done) {
            for (const char* target : {"a.qvp", "other/gp3.exe"}) {
                const QString& staged = target[0] == 'a' ? toPhysics : toExe;
                ::symlink(target, nameOf(staged).constData());
                ::rename(nameOf(staged).constData(), nameOf(link).constData());
            }
        }
    });
    constexpr int kSaves = 300;
    int refused = 0;
    for (int i = 0; i < kSaves; ++i) {
        const FileError error = saveEditedSet(link);
        refused += error.ok() ? 0 : 1;
    }
    done = true;
    flipper.join();
    std::printf("%d of %d saves were refused as leading to the executable\n", refused, kSaves);
    EXPECT_EQ(readAll(exe), exeBytes) << "the game executable was replaced";
    EXPECT_EQ(QFileInfo(exe).size(), exeBytes.size());
}

// --- What stands at the safety copy's name ---

struct CopyNameCase {
    const char* name;
    // Puts something at the copy's name, beside exe.
    std::function<void(const QString& exe, const QString& copy)> make;
};

class AtTheCopysName : public testing::TestWithParam<CopyNameCase> {};

// Anything that is not a regular file of its own stops the update, as a
// wrong copy does, and restore restores nothing from it: a link to gp3.exe
// would be no copy at all (restore "restored" gp3.exe from itself), a hard
// link to it the same, and a link elsewhere may lead anywhere later.
TEST_P(AtTheCopysName, StopsTheUpdateAndTheRestore) {
    GameFolder game;
    ASSERT_TRUE(game.ready());
    auto& [dir, exe, copy, original] = game;
    GetParam().make(exe, copy);
    const QStringList entries = dir.entries();

    UpdateResult made{.safetyCopyMade = QStringLiteral("stale")};
    const FileError update = UpdateExe(exe, editedSet().records(), {}, &made);
    EXPECT_EQ(update.kind, FileErrorKind::NotGameExe) << update.message().toStdString();
    EXPECT_TRUE(update.reason.contains(QStringLiteral("its safety copy could not restore it")))
        << update.reason.toStdString();
    EXPECT_EQ(made.safetyCopyMade, QString());
    EXPECT_EQ(readAll(exe), original);

    for (const bool dryRun : {true, false}) {
        const FileError restore = restoreExe(exe, {.dryRun = dryRun});
        EXPECT_FALSE(restore.ok()) << "restored from " << GetParam().name;
        EXPECT_TRUE(restore.reason.contains(QStringLiteral("not a copy")))
            << restore.message().toStdString();
    }
    EXPECT_EQ(readAll(exe), original);
    EXPECT_EQ(dir.entries(), entries);
}

INSTANTIATE_TEST_SUITE_P(
    SafetyCopy, AtTheCopysName,
    testing::Values(
        CopyNameCase{"LinkToTheExe",
                     [](const QString&, const QString& copy) {
                         ASSERT_EQ(::symlink("gp3.exe", nameOf(copy).constData()), 0);
                     }},
        CopyNameCase{"HardLinkToTheExe",
                     [](const QString& exe, const QString& copy) {
                         ASSERT_EQ(::link(nameOf(exe).constData(), nameOf(copy).constData()), 0);
                     }},
        CopyNameCase{"LinkToATrueCopy",
                     [](const QString& exe, const QString& copy) {
                         const QString elsewhere = exe + QStringLiteral(".kept");
                         ASSERT_TRUE(writeAll(elsewhere, readAll(exe)));
                         ASSERT_EQ(::symlink("gp3.exe.kept", nameOf(copy).constData()), 0);
                     }},
        CopyNameCase{"TrueCopyWithASecondName",
                     [](const QString& exe, const QString& copy) {
                         ASSERT_TRUE(writeAll(copy, readAll(exe)));
                         const QString other = exe + QStringLiteral(".other");
                         ASSERT_EQ(::link(nameOf(copy).constData(), nameOf(other).constData()), 0);
                     }}),
    CaseName());

// --- Two links to one gp3.exe ---

// game/gp3.exe, reached as well through A/gp3.exe and B/gp3.exe, links to
// it: the safety copy belongs to the file, not to the name.
class TwoLinks : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        for (const char* folder : {"game", "A", "B"}) {
            ASSERT_TRUE(QDir(dir.path()).mkdir(QLatin1String(folder)));
        }
        ASSERT_TRUE(writeAll(exe, original));
        for (const QString& link : {linkA, linkB}) {
            ASSERT_EQ(::symlink("../game/gp3.exe", nameOf(link).constData()), 0);
        }
    }

    ScratchDir dir;
    const QByteArray original = syntheticExe();
    const QString exe = dir.filePath(QStringLiteral("game/gp3.exe"));
    const QString linkA = dir.filePath(QStringLiteral("A/gp3.exe"));
    const QString linkB = dir.filePath(QStringLiteral("B/gp3.exe"));
};

// Updates through each link in turn make one copy, beside the file, and a
// restore through either link (or the file's own name) gives the original.
TEST_F(TwoLinks, ShareOneCopyBesideTheFile) {
    bool first = true; // only the very first update makes the copy
    for (const QString& restoredThrough : {linkA, linkB, exe}) {
        SCOPED_TRACE(restoredThrough.toStdString());
        for (const auto& [link, mass] : {std::pair{linkA, 610.0}, std::pair{linkB, 580.0}}) {
            UpdateResult wouldMake;
            UpdateOptions dryRun;
            dryRun.dryRun = true;
            ASSERT_TRUE(UpdateExe(link, setWithMass(mass).records(), dryRun, &wouldMake).ok());
            UpdateResult made;
            ASSERT_TRUE(UpdateExe(link, setWithMass(mass).records(), {}, &made).ok());
            EXPECT_EQ(made.safetyCopyMade, wouldMake.safetyCopyMade)
                << "the dry run says what the update does";
            EXPECT_EQ(made.safetyCopyMade.isEmpty(), !first) << made.safetyCopyMade.toStdString();
            first = false;
            EXPECT_EQ(massIn(exe), mass);
        }
        EXPECT_EQ(entriesOf(dir.filePath(QStringLiteral("game"))),
                  (QStringList{kExeName, kSafetyCopyName}));
        EXPECT_EQ(entriesOf(dir.filePath(QStringLiteral("A"))), QStringList{kExeName});
        EXPECT_EQ(entriesOf(dir.filePath(QStringLiteral("B"))), QStringList{kExeName});
        EXPECT_EQ(readAll(safetyCopyOf(exe)), original);
        EXPECT_EQ(safetyCopyPath(linkB), safetyCopyPath(linkA));

        ASSERT_TRUE(restoreExe(restoredThrough, {.dryRun = true}).ok());
        ASSERT_TRUE(restoreExe(restoredThrough).ok());
        EXPECT_EQ(readAll(exe), original);
        EXPECT_TRUE(QFileInfo(linkA).isSymLink() && QFileInfo(linkB).isSymLink());
    }
}

// The first update through a link makes the copy beside the file, named so.
TEST_F(TwoLinks, TheFirstUpdateNamesTheCopyBesideTheFile) {
    UpdateResult made;
    ASSERT_TRUE(UpdateExe(linkB, setWithMass(610).records(), {}, &made).ok());
    EXPECT_EQ(QFileInfo(made.safetyCopyMade).canonicalFilePath(),
              QFileInfo(safetyCopyOf(exe)).canonicalFilePath());
    EXPECT_EQ(readAll(safetyCopyOf(exe)), original);
}

// A copy made beside a link's name (as one was before copies went beside
// the file) is still the one an update and a restore through that name take.
TEST_F(TwoLinks, ACopyBesideALinkIsStillHonoured) {
    const QString besideA = safetyCopyOf(linkA);
    ASSERT_TRUE(writeAll(besideA, original));
    UpdateResult made{.safetyCopyMade = QStringLiteral("stale")};
    ASSERT_TRUE(UpdateExe(linkA, setWithMass(610).records(), {}, &made).ok());
    EXPECT_EQ(made.safetyCopyMade, QString());
    EXPECT_EQ(entriesOf(dir.filePath(QStringLiteral("game"))), QStringList{kExeName});
    EXPECT_EQ(safetyCopyPath(linkA), besideA);
    ASSERT_TRUE(restoreExe(linkA).ok());
    EXPECT_EQ(readAll(exe), original);
    EXPECT_EQ(readAll(besideA), original);
}

// Copies beside the link and beside the file that are two files: which one
// holds the original cannot be told, so the update and the restore through
// the link are refused, naming both, and nothing is written.
TEST_F(TwoLinks, TwoDifferentCopiesAreRefused) {
    const QByteArray edited = SyntheticExe().putStoredValues(editedSet().records()).bytes();
    ASSERT_TRUE(writeAll(safetyCopyOf(linkA), original));
    ASSERT_TRUE(writeAll(safetyCopyOf(exe), edited));
    const auto namesBoth = [&](const FileError& error) {
        EXPECT_EQ(error.kind, FileErrorKind::NotWritable) << error.message().toStdString();
        EXPECT_TRUE(error.reason.contains(QStringLiteral("two safety copies")))
            << error.reason.toStdString();
        EXPECT_TRUE(error.reason.contains(QDir::toNativeSeparators(safetyCopyOf(linkA))))
            << error.reason.toStdString();
        EXPECT_TRUE(error.reason.contains(QStringLiteral("game/gp3.exe.vantrel-original")))
            << error.reason.toStdString();
    };
    for (const bool dryRun : {true, false}) {
        UpdateOptions options;
        options.dryRun = dryRun;
        UpdateResult made{.safetyCopyMade = QStringLiteral("stale")};
        namesBoth(UpdateExe(linkA, setWithMass(610).records(), options, &made));
        EXPECT_EQ(made.safetyCopyMade, QString());
        namesBoth(restoreExe(linkA, {.dryRun = dryRun}));
    }
    EXPECT_EQ(readAll(exe), original);
    EXPECT_EQ(readAll(safetyCopyOf(linkA)), original);
    EXPECT_EQ(readAll(safetyCopyOf(exe)), edited);
    EXPECT_EQ(entriesOf(dir.filePath(QStringLiteral("A"))),
              (QStringList{kExeName, kSafetyCopyName}));
}

// --- A copy changed while it is restored ---

// Another program cuts the copy and writes it anew while restore copies it:
// the copy is checked to be the same, unchanged file across the restore, so
// nothing torn is put in place (before: restored torn, exit 0, in 3 of
// about 630 runs).
TEST(RestoreWhileTheCopyChanges, IsRefusedAndLeavesTheExe) {
    ScratchDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString exe = dir.filePath(kExeName);
    const QString copy = dir.filePath(kSafetyCopyName);
    const QByteArray edited = SyntheticExe().putStoredValues(editedSet().records()).bytes();
    ASSERT_TRUE(writeAll(exe, edited));
    ASSERT_TRUE(writeAll(copy, syntheticExe()));
    FileError error;
    {
        const ActAt other(FileOp::Copy, [&] {
            QFile file(copy);
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            ASSERT_TRUE(file.resize(4096));
            ASSERT_TRUE(file.resize(edited.size()));
        });
        error = restoreExe(exe);
    }
    EXPECT_EQ(error.kind, FileErrorKind::Changed) << error.message().toStdString();
    EXPECT_TRUE(error.reason.contains(QStringLiteral("another program changed it")));
    EXPECT_EQ(readAll(exe), edited);
    EXPECT_EQ(dir.entries(), (QStringList{kExeName, kSafetyCopyName}));
}

// --- What a copy and a restore carry ---

struct timespec modificationTime(const QString& path) {
    struct stat info {};
    EXPECT_EQ(::stat(nameOf(path).constData(), &info), 0);
    return info.st_mtim;
}

// The safety copy is the file as it was, its modification time included.
TEST(SafetyCopyMetadata, KeepsTheModificationTime) {
    ScratchDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString exe = dir.filePath(kExeName);
    ASSERT_TRUE(writeAll(exe, syntheticExe()));
    const struct timespec times[2] = {{0, UTIME_OMIT}, {978307200, 123456789}}; // 2001-01-01
    ASSERT_EQ(::utimensat(AT_FDCWD, nameOf(exe).constData(), times, 0), 0);
    ASSERT_TRUE(updateWithEditedSet(exe).ok());
    const struct timespec kept = modificationTime(dir.filePath(kSafetyCopyName));
    EXPECT_EQ(kept.tv_sec, 978307200);
    EXPECT_EQ(kept.tv_nsec, 123456789);
}

// Restored after gp3.exe was deleted, the new gp3.exe is the copy again:
// its mode and (where root can give them) its owner and group.
TEST(SafetyCopyMetadata, ARestoreInPlaceOfADeletedExeGivesItTheCopysMetadata) {
    ScratchDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString exe = dir.filePath(kExeName);
    const QString copy = dir.filePath(kSafetyCopyName);
    ASSERT_TRUE(writeAll(copy, syntheticExe()));
    ASSERT_EQ(::chmod(nameOf(copy).constData(), 0751), 0);
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(nameOf(copy).constData(), 4242, 4300), 0);
    }
    const FileError error = restoreExe(exe);
    ASSERT_TRUE(error.ok()) << error.message().toStdString();
    struct stat info {};
    ASSERT_EQ(::stat(nameOf(exe).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0751u);
    if (root) {
        EXPECT_EQ(info.st_uid, 4242u);
        EXPECT_EQ(info.st_gid, 4300u);
    }
    EXPECT_EQ(readAll(exe), syntheticExe());
}

// Vantrel never writes into a safety copy: updating one by its own name
// would change the copy and make a copy of the changed copy.
TEST(SafetyCopyMetadata, AnUpdateOfTheCopyItselfIsRefused) {
    ScratchDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString copy = dir.filePath(kSafetyCopyName);
    ASSERT_TRUE(writeAll(copy, syntheticExe()));
    for (const bool dryRun : {true, false}) {
        UpdateOptions options;
        options.dryRun = dryRun;
        const FileError error = UpdateExe(copy, editedSet().records(), options);
        EXPECT_EQ(error.kind, FileErrorKind::NotWritable) << error.message().toStdString();
        EXPECT_TRUE(error.reason.contains(QStringLiteral("is a safety copy")));
    }
    EXPECT_EQ(readAll(copy), syntheticExe());
    EXPECT_EQ(dir.entries(), QStringList{kSafetyCopyName});
}

// --- A change between the read of the values and the update ---

// The values an update writes come from a read of the file: a change
// another program makes after that read refuses the update, whichever
// moment it comes (here just before the update opens the file).
TEST(ChangedAfterTheRead, RefusesTheUpdate) {
    ScratchDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString exe = dir.filePath(kExeName);
    ASSERT_TRUE(writeAll(exe, syntheticExe()));
    ParameterSet set;
    ExeReading read;
    ASSERT_TRUE(importForUpdate(exe, set.records(), read).ok());
    ASSERT_TRUE(UpdateExe(exe, setWithMass(580).records()).ok()); // another program
    set.drivetrain.m_maxRpm = 17000;
    UpdateOptions options;
    options.readAs = &read.stamp;
    const FileError error = UpdateExe(exe, set.records(), options);
    EXPECT_EQ(error.kind, FileErrorKind::Changed) << error.message().toStdString();
    EXPECT_TRUE(error.reason.contains(QStringLiteral("another program changed it")));
    EXPECT_TRUE(error.reason.contains(QStringLiteral("nothing was written")));
    EXPECT_EQ(massIn(exe), 580);
}

// The editor's update writes into the file as it is when it copies it,
// holding the values the user was shown: another program's bytes outside
// them stay, and a value it changed after they were shown refuses the
// update, the file left as that program wrote it.
TEST(ChangedAfterTheRead, AnUpdateHoldingTheValuesShownKeepsOtherBytesOnly) {
    const QByteArray elsewhere("written by another program");
    struct Change {
        const char* what;
        std::function<void(QByteArray&)> change;
        bool refused;
    };
    const Change changes[] = {
        {"other bytes",
         [&](QByteArray& image) { image.replace(0x1000, elsewhere.size(), elsewhere); }, false},
        {"the mass", [](QByteArray& image) { qToLittleEndian(580.0, image.data() + 1241720); },
         true},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString exe = dir.filePath(kExeName);
        ASSERT_TRUE(writeAll(exe, syntheticExe()));
        ExeFingerprint fingerprint;
        ExeReading shown;
        ASSERT_TRUE(readExeFingerprint(exe, fingerprint, &shown).ok());
        QByteArray changed = readAll(exe);
        c.change(changed);
        ASSERT_TRUE(writeAll(exe, changed)); // another program

        UpdateOptions options;
        options.holding = &shown;
        const FileError error = UpdateExe(exe, setWithMass(611.5).records(), options);
        if (c.refused) {
            EXPECT_EQ(error.kind, FileErrorKind::Changed) << error.message().toStdString();
            EXPECT_TRUE(
                error.reason.contains(QStringLiteral("another program changed its values")));
            EXPECT_TRUE(error.reason.contains(QStringLiteral("nothing was written")));
            EXPECT_EQ(readAll(exe), changed);
        } else {
            ASSERT_TRUE(error.ok()) << error.message().toStdString();
            const QByteArray now = readAll(exe);
            EXPECT_EQ(now.mid(0x1000, elsewhere.size()), elsewhere);
            EXPECT_EQ(doubleAt(now, 1241720), 611.5);
            EXPECT_EQ(doubleAt(now, 1241736), 611.5);
        }
    }
}

// set on a physics file reads it, changes a value and saves it: a change
// another program makes after the read, or the file's removal, refuses the
// save instead of being undone by the values read before it.
TEST(ChangedAfterTheRead, RefusesTheSaveOfAPhysicsFile) {
    ScratchDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("car.qvp"));
    const std::pair<const char*, std::function<bool()>> changes[] = {
        {"rewritten", [&] { return SavePhysicsFile(path, setWithMass(580).records()).ok(); }},
        {"removed", [&] { return QFile::remove(path); }},
    };
    for (const auto& [what, change] : changes) {
        SCOPED_TRACE(what);
        ASSERT_TRUE(SavePhysicsFile(path, setWithMass(605).records()).ok());
        ParameterSet set;
        PhysicsFileLoad loaded;
        ASSERT_TRUE(LoadPhysicsFile(path, set.records(), loaded).ok());
        ASSERT_TRUE(change()); // another program
        const bool existed = QFileInfo::exists(path);
        const QByteArray before = existed ? readAll(path) : QByteArray();
        set.drivetrain.m_maxRpm = 17000;
        for (const bool dryRun : {true, false}) {
            const FileError error =
                SavePhysicsFile(path, set.records(), {.dryRun = dryRun, .readAs = &loaded.stamp});
            EXPECT_EQ(error.kind, FileErrorKind::Changed) << error.message().toStdString();
            EXPECT_TRUE(error.reason.contains(QStringLiteral("another program changed it")));
        }
        EXPECT_EQ(QFileInfo::exists(path), existed);
        if (existed) {
            EXPECT_EQ(readAll(path), before);
        }
        EXPECT_EQ(dir.entries().size(), existed ? 1 : 0);
    }
}

} // namespace
} // namespace vantrel::test
