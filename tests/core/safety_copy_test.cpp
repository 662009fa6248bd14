// The executable signature an update requires, the safety copy it keeps
// beside gp3.exe, and restoring from that copy.
#include "fileio/fileio.h"
#include "gamefile/gameexe.h"
#include "support/nth_fault.h"
#include "support/synthetic_exe.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <optional>

namespace vantrel {
namespace {

using test::FailOn;
using test::readAll;
using test::SyntheticExe;
using test::writeAll;

// A bare file name, not a path: the fixture joins it to its folder, and the directory listings in
// the tests are compared with it as it stands.
const QString kCopyName = test::safetyCopyOf(QStringLiteral("gp3.exe"));

// An old modification time, which any write would replace.
const QDateTime kLongAgo = QDateTime(QDate(2001, 2, 3), QTime(4, 5, 6), Qt::UTC);

// Qt makes symbolic links only where the system has them; on Windows its
// link is a shortcut file.
constexpr bool kSymbolicLinks =
#ifdef Q_OS_WIN
    false;
#else
    // A constant instead of a macro at each use, so the link tests are compiled on both kinds of
    // system and the choice between running and skipping is made at run time.
    true;
#endif

// The access a copy shares with its original. Windows keeps no mode bits:
// Qt derives the execute bits there from the name's suffix, which the copy's
// name does not have.
QFile::Permissions accessOf(const QString& path) {
    QFile::Permissions permissions = QFile::permissions(path);
#ifdef Q_OS_WIN
    permissions &= ~(QFile::ExeOwner | QFile::ExeUser | QFile::ExeGroup | QFile::ExeOther);
#endif
    return permissions;
}

// What a refused or dry operation must leave: the bytes and the time.
struct FileState {
    // Holds no value when the file is missing, which keeps a missing file apart from an empty one.
    std::optional<QByteArray> bytes;
    QDateTime modified;

    // Two reads of a missing file compare equal, so a test can also assert that nothing was
    // created. A rewrite with the same bytes still shows after put(), because the time would move
    // on from kLongAgo.
    static FileState of(const QString& path) {
        const QFileInfo info(path);
        // Qt looks through a link here, so a link that leads nowhere counts as missing. Tests that
        // care about the link itself ask isSymLink() as well.
        if (!info.exists()) {
            return {};
        }
        return {readAll(path), info.fileTime(QFileDevice::FileModificationTime)};
    }
    bool operator==(const FileState&) const = default;
};

// GoogleTest builds a new fixture for each test, so each starts with an empty temporary folder.
// The tests put files there, run an update or a restore, and then compare bytes, times and the
// folder's listing.
class SafetyCopy : public ::testing::Test {
protected:
    QString exePath() const { return m_dir.filePath(QStringLiteral("gp3.exe")); }
    QString copyPath() const { return m_dir.filePath(kCopyName); }
    // Writes the file with an old modification time.
    void put(const QString& path, const QByteArray& bytes) const {
        // A failed ASSERT returns from put() alone. The failure is recorded, but the calling test
        // goes on.
        ASSERT_TRUE(writeAll(path, bytes));
        QFile file(path);
        // Qt sets a file's time through an open file, and ReadWrite opens it without cutting off
        // the bytes just written.
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(kLongAgo, QFileDevice::FileModificationTime));
    }
    QStringList entries() const { return test::entriesOf(m_dir.path()); }
    // Runs a real update with the default options and the factory values. A test passes made when
    // it needs to know whether this call made the safety copy.
    FileError update(UpdateResult* made = nullptr) const {
        return UpdateExe(exePath(), test::factorySet().records(), {}, made);
    }

    QTemporaryDir m_dir;
};

// The image with its first bytes replaced by these.
QByteArray withHead(QByteArray image, qint64 offset, QByteArrayView bytes) {
    // Takes out as many bytes as it puts in, so the image keeps its length and later offsets still
    // hold. The range must lie inside the image.
    image.replace(offset, bytes.size(), bytes.data(), bytes.size());
    return image;
}

// A synthetic image, its header written out here byte for byte.
QByteArray plainImage() {
    QByteArray image = SyntheticExe().bytes();
    image = withHead(image, 0, "ZZ");
    // Together with the lines around it this blanks the MZ mark, the offset at 0x3C and the place
    // at 0x80 where a PE header would sit. A signature case then holds just the parts it writes
    // itself. The length is given because a view of a literal would otherwise stop at the first
    // zero byte.
    image = withHead(image, 0x3C, QByteArrayView("\0\0\0\0", 4));
    return withHead(image, 0x80, QByteArrayView("\0\0\0\0", 4));
}

QByteArray littleEndian32(quint32 value) {
    QByteArray bytes(4, '\0');
    // Lowest byte first, and the cast keeps the low eight bits of each shift: 0x20000 becomes 00
    // 00 02 00.
    for (int i = 0; i < 4; ++i) {
        bytes[i] = static_cast<char>(value >> (8 * i));
    }
    return bytes;
}

// One image and the verdict expected on it. The refusal is a fragment looked for inside the
// error's reason, not the whole text.
struct SignatureCase {
    const char* name;
    QByteArray image;
    const char* refusal; // nullptr: accepted
};

std::vector<SignatureCase> signatureCases() {
    const QByteArray plain = plainImage();
    const qint64 size = plain.size();
    // Writes sig at one place and the pointer to it at 0x3C separately, so a case can make the two
    // disagree: PeElsewhere puts the header at 0x80 but points to 0x90.
    const auto pe = [](QByteArray image, quint32 at, QByteArrayView sig, quint32 offset) {
        image = withHead(image, 0, "MZ");
        image = withHead(image, 0x3C, littleEndian32(offset));
        return withHead(image, at, sig);
    };
    // The explicit length keeps the two zero bytes. Without it the view would end after "PE" and
    // the signature would be written half.
    const QByteArrayView peSig("PE\0\0", 4);
    // The two bad offsets test different limits. 0xFFFFFFF0 would be -16 if read as a signed
    // number and could slip under a check against the file's size. An offset of size - 2 starts
    // inside the file, but just two of the four signature bytes fit.
    return {
        // As a real executable lays it out: MZ, e_lfanew 0x80, PE\0\0 there.
        {"RealLayout", pe(plain, 0x80, peSig, 0x80), nullptr},
        {"PeHeaderFarIntoTheFile", pe(plain, 0x20000, peSig, 0x20000), nullptr},
        {"NoMz", pe(plain, 0x80, peSig, 0x80).replace(0, 2, "ZM"), "does not start"},
        {"LowerCaseMz", pe(plain, 0x80, peSig, 0x80).replace(0, 2, "mz"), "does not start"},
        {"OffsetPastTheEnd", pe(plain, 0x80, peSig, 0xFFFFFFF0u), "points past its end"},
        {"OffsetStraddlingTheEnd", pe(plain, 0x80, peSig, static_cast<quint32>(size - 2)),
         "points past its end"},
        {"WrongPeBytes", pe(plain, 0x80, QByteArrayView("PE\0\1", 4), 0x80), "no PE header"},
        {"PeElsewhere", pe(plain, 0x80, peSig, 0x90), "no PE header"},
    };
}

TEST_F(SafetyCopy, SignatureIsCheckedAndARefusedUpdateWritesNothing) {
    for (const SignatureCase& c : signatureCases()) {
        SCOPED_TRACE(c.name);
        // The accepted cases come first and leave a safety copy behind. Were it still there, the
        // listing check of the next refused case would find two files.
        QFile::remove(copyPath());
        put(exePath(), c.image);
        const FileState before = FileState::of(exePath());

        // The check has to run before the update, since an accepted update changes the file it
        // would look at.
        const FileError check = checkGameExe(exePath());
        const FileError updated = update();
        if (c.refusal == nullptr) {
            EXPECT_TRUE(check.ok()) << check.message().toStdString();
            EXPECT_TRUE(updated.ok()) << updated.message().toStdString();
            // Success alone would not show that anything was written. The synthetic image does not
            // already hold the factory values, so an update must change its bytes.
            EXPECT_NE(readAll(exePath()), c.image);
            continue;
        }
        // The plain check and the update must refuse with the same kind and the same reason, so
        // both errors go through the same expectations.
        for (const FileError& error : {check, updated}) {
            EXPECT_EQ(error.kind, FileErrorKind::NotGameExe);
            EXPECT_TRUE(
                error.message().contains(QStringLiteral("gp3.exe: is not a game executable")))
                << error.message().toStdString();
            EXPECT_TRUE(error.reason.contains(QLatin1String(c.refusal)))
                << error.reason.toStdString();
        }
        // Compares the time too, so a refused update that wrote back identical bytes would be
        // caught.
        EXPECT_EQ(FileState::of(exePath()), before);
        EXPECT_EQ(entries(), QStringList{"gp3.exe"}) << "a refused update made a copy";
    }
}

// The refusals that were there before the signature keep their kind.
TEST_F(SafetyCopy, ShortFilesAreRefusedAsTooShortBeforeTheSignature) {
    // The expected kind is that of checkGameExe(), which looks for the signature and does not ask
    // for the full length: HeaderButShortOfTheMap passes it. The update refuses all four as too
    // short.
    const struct {
        const char* name;
        QByteArray image;
        FileErrorKind check;
    } cases[] = {
        {"Empty", QByteArray(), FileErrorKind::NotGameExe},
        {"MzOnly", QByteArray("MZ"), FileErrorKind::NotGameExe},
        {"HeaderButShortOfTheMap", test::zeroExe(0x200), FileErrorKind::None},
        {"NoHeaderShortOfTheMap", QByteArray(0x200, '\x11'), FileErrorKind::NotGameExe},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        put(exePath(), c.image);
        EXPECT_EQ(checkGameExe(exePath()).kind, c.check);
        // NoHeaderShortOfTheMap lacks the signature as well as the length. Getting TooShort here
        // shows that the update tests the length first.
        EXPECT_EQ(update().kind, FileErrorKind::TooShort);
        EXPECT_EQ(readAll(exePath()), c.image);
        EXPECT_EQ(entries(), QStringList{"gp3.exe"});
    }
    EXPECT_EQ(checkGameExe(m_dir.filePath(QStringLiteral("none.exe"))).kind,
              FileErrorKind::NotFound);
}

TEST_F(SafetyCopy, FirstUpdateKeepsTheFileAsItWasAndLaterOnesNeverTouchIt) {
    const QByteArray original = SyntheticExe(test::kSyntheticExeSize, 5).bytes();
    put(exePath(), original);
    // An uncommon mix of bits, with execute for the owner and read for the group. A copy made with
    // a new file's usual access would differ from it.
    const auto mode = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ExeOwner;
    ASSERT_TRUE(QFile::setPermissions(exePath(), mode));

    UpdateResult made;
    ASSERT_TRUE(update(&made).ok());
    EXPECT_EQ(made.safetyCopyMade, copyPath());
    EXPECT_EQ(readAll(copyPath()), original);
    // Compared after the update, so it also shows that the updated file and its copy still agree
    // on their access.
    EXPECT_EQ(accessOf(copyPath()), accessOf(exePath()));
    EXPECT_EQ(QFileInfo(copyPath()).size(), QFileInfo(exePath()).size());
    const QByteArray firstUpdate = readAll(exePath());
    ASSERT_NE(firstUpdate, original);
    // The copy was made by the update and not by put(), so its time is not kLongAgo and has to be
    // read here for the later comparison.
    const FileState copyBefore = FileState::of(copyPath());

    ParameterSet other = test::factorySet();
    // A different value gives the second update something to write. Repeating the first one could
    // pass without the file being touched.
    other.chassis.m_mass = 640.5;
    // A leftover value, so the test fails unless the update clears the field itself when it makes
    // no copy.
    made.safetyCopyMade = QStringLiteral("stale");
    ASSERT_TRUE(UpdateExe(exePath(), other.records(), {}, &made).ok());
    EXPECT_EQ(made.safetyCopyMade, QString()) << "a second update made a copy";
    EXPECT_EQ(FileState::of(copyPath()), copyBefore);
    EXPECT_EQ(readAll(copyPath()), original);
    EXPECT_EQ(entries(), (QStringList{"gp3.exe", kCopyName}));
}

// Whatever sits at the copy's name and could not restore gp3.exe is left
// alone, and the update refused: it would leave the user no true copy.
TEST_F(SafetyCopy, AnythingAtTheCopysNameThatCouldNotRestoreItStopsTheUpdate) {
    const QByteArray exe = SyntheticExe().bytes();
    const struct {
        const char* name;
        // Puts the obstacle at the copy's path. A function is needed because a folder and a link
        // cannot be described by bytes alone.
        std::function<void(const QString& copy)> make;
        const char* why;
    } cases[] = {
        {"Text", [](const QString& copy) { writeAll(copy, "my notes"); }, "too short"},
        {"NoSignature",
         [&exe](const QString& copy) { writeAll(copy, QByteArray(exe.size(), '\0')); },
         "is not a game executable"},
        {"OtherLength",
         [](const QString& copy) {
             // One byte longer than gp3.exe and otherwise a valid executable, so the length alone
             // must give it away.
             writeAll(copy, SyntheticExe(test::kSyntheticExeSize + 1).bytes());
         },
         "is not a copy of"},
        {"Folder", [](const QString& copy) { QDir().mkdir(copy); }, "is a folder"},
        // A link of any kind is no copy of its own, wherever it leads.
        {"DanglingLink", [this](const QString& copy) { QFile::link(m_dir.filePath("gone"), copy); },
         "is a link"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Skips this one case. GTEST_SKIP would return from the test and drop the cases that do
        // work on Windows.
        if (!kSymbolicLinks && std::strcmp(c.name, "DanglingLink") == 0) {
            continue;
        }
        // A folder for each case, because what one leaves at the copy's name, such as a directory
        // or a link, would get in the way of the next.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("gp3.exe"));
        const QString copy = test::safetyCopyOf(path);
        EXPECT_EQ(safetyCopyPath(path), copy) << "the update looks for its copy elsewhere";
        put(path, exe);
        c.make(copy);
        const QFileInfo copyBefore(copy);
        // A folder or a link to nothing has no bytes to compare, so the byte check below is left
        // out for those and the type checks cover them.
        const std::optional<QByteArray> copyBytes =
            copyBefore.isFile() ? std::optional(readAll(copy)) : std::nullopt;

        UpdateResult made{.safetyCopyMade = QStringLiteral("stale")};
        const FileError error = UpdateExe(path, test::factorySet().records(), {}, &made);
        EXPECT_EQ(error.kind, FileErrorKind::NotGameExe) << error.message().toStdString();
        // The message starts with gp3.exe's path, since that is the file the user asked to update.
        // When a restore refuses a bad copy, the message starts with the copy's path instead.
        EXPECT_TRUE(
            error.message().startsWith(QDir::toNativeSeparators(path) + ": its safety copy"))
            << error.message().toStdString();
        EXPECT_TRUE(error.reason.contains(QLatin1String(c.why))) << error.reason.toStdString();
        EXPECT_TRUE(error.reason.contains(QStringLiteral("move that file away")));
        EXPECT_FALSE(error.reason.contains(QStringLiteral("all the same"))) << "restore's advice";
        EXPECT_EQ(made.safetyCopyMade, QString());
        EXPECT_EQ(readAll(path), exe);
        // The obstacle must still be the same kind of thing afterwards: an update that replaced
        // the link or the folder with a real copy would fail here.
        EXPECT_EQ(QFileInfo(copy).isSymLink(), copyBefore.isSymLink());
        EXPECT_EQ(QFileInfo(copy).isDir(), copyBefore.isDir());
        if (copyBytes) {
            EXPECT_EQ(readAll(copy), *copyBytes);
        }
        // The check made ahead of an update must see the bad copy too, not just gp3.exe, which is
        // sound in these cases.
        EXPECT_EQ(checkUpdate(path).kind, FileErrorKind::NotGameExe);
    }
}

TEST_F(SafetyCopy, CheckUpdateRefusesAsTheUpdateWouldAndWritesNothing) {
    const struct {
        const char* name;
        std::optional<QByteArray> image;
        FileErrorKind expected;
    } cases[] = {
        {"GameExe", SyntheticExe().bytes(), FileErrorKind::None},
        {"Missing", std::nullopt, FileErrorKind::NotFound},
        {"Short", test::zeroExe(0x100), FileErrorKind::TooShort},
        {"NoSignature", plainImage(), FileErrorKind::NotGameExe},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the file of the previous case, so that Missing really has none.
        QFile::remove(exePath());
        if (c.image) {
            put(exePath(), *c.image);
        }
        const FileState before = FileState::of(exePath());
        EXPECT_EQ(checkUpdate(exePath()).kind, c.expected);
        // For Missing both states are empty and equal, which shows that the check did not create
        // the file.
        EXPECT_EQ(FileState::of(exePath()), before);
        EXPECT_FALSE(QFileInfo::exists(copyPath())) << "a check made a copy";
    }
}

TEST_F(SafetyCopy, RestorePutsTheOriginalBackAndKeepsTheCopy) {
    const QByteArray original = SyntheticExe(test::kSyntheticExeSize, 9).bytes();
    put(exePath(), original);
    ASSERT_TRUE(update().ok());
    ASSERT_NE(readAll(exePath()), original);
    const FileState copyBefore = FileState::of(copyPath());

    const FileState updated = FileState::of(exePath());
    ASSERT_TRUE(checkRestore(exePath()).ok());
    EXPECT_EQ(FileState::of(exePath()), updated) << "the dry check wrote";

    ASSERT_TRUE(restoreExe(exePath()).ok());
    EXPECT_EQ(readAll(exePath()), original);
    // Restoring has to copy the bytes and leave the copy in place. Moving it back by a rename
    // would leave nothing for the next restore.
    EXPECT_EQ(FileState::of(copyPath()), copyBefore);

    UpdateResult made{.safetyCopyMade = QStringLiteral("stale")};
    // Updates the restored file again. The copy from the first update must be found and kept, and
    // the file changes once more before it is deleted and restored below.
    ASSERT_TRUE(update(&made).ok());
    EXPECT_EQ(made.safetyCopyMade, QString()) << "the kept copy was not found";
    EXPECT_EQ(readAll(copyPath()), original);

    // With gp3.exe gone, restore brings it back.
    ASSERT_TRUE(QFile::remove(exePath()));
    ASSERT_TRUE(restoreExe(exePath()).ok());
    EXPECT_EQ(readAll(exePath()), original);
}

TEST_F(SafetyCopy, RestoreRefusesACopyThatCouldNotRestoreIt) {
    const QByteArray exe = SyntheticExe().bytes();
    const struct {
        const char* name;
        std::optional<QByteArray> copy;
        FileErrorKind expected;
        const char* why;
    } cases[] = {
        {"NoCopy", std::nullopt, FileErrorKind::NotFound, "there is no safety copy"},
        {"Truncated", exe.first(1249675), FileErrorKind::TooShort, "1249675 bytes"},
        {"NotAnExecutable", plainImage(), FileErrorKind::NotGameExe, "is not a game executable"},
        {"OtherLength", SyntheticExe(test::kSyntheticExeSize + 8).bytes(),
         FileErrorKind::NotGameExe, "1253772 (to restore it all the same, move"},
    };
    ParameterSet tuned = test::factorySet();
    tuned.chassis.m_mass = 700.25;
    // Holds other values than the copies do, so a restore that went ahead in spite of a bad copy
    // would show in the bytes.
    const QByteArray current = SyntheticExe().putStoredValues(tuned.records()).bytes();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(copyPath());
        put(exePath(), current);
        if (c.copy) {
            put(copyPath(), *c.copy);
        }
        const FileState exeBefore = FileState::of(exePath());
        const FileState copyBefore = FileState::of(copyPath());
        // The list is evaluated from left to right, so the dry check runs before the real restore.
        // Both must give the same refusal.
        for (const FileError& error : {checkRestore(exePath()), restoreExe(exePath())}) {
            EXPECT_EQ(error.kind, c.expected) << error.message().toStdString();
            EXPECT_TRUE(error.message().startsWith(QDir::toNativeSeparators(copyPath())))
                << error.message().toStdString();
            EXPECT_TRUE(error.reason.contains(QLatin1String(c.why))) << error.reason.toStdString();
        }
        EXPECT_EQ(FileState::of(exePath()), exeBefore);
        // In the NoCopy case both states are empty, so this also shows that a failed restore
        // leaves no file at the copy's name.
        EXPECT_EQ(FileState::of(copyPath()), copyBefore);
    }
}

// --- Names in any case of their letters ---

// A game copied from Windows may spell its executable GP3.EXE; a copy made
// through one spelling is found through any other, on every system.
QStringList sortedNames(QStringList names) {
    // The sort heeds case and puts capitals first: gp3.exe and GP3.EXE.vantrel-original come out
    // with the capital name in front. The listing is compared item by item, so the order matters.
    names.sort();
    return names;
}

// One folder's pair of spellings. The two need not match each other, and the copy must be found
// all the same.
struct CaseCase {
    const char* name;
    const char* exe;  // as the folder spells it
    const char* copy; // as the build that made the copy named it
};

// The Windows build named the copy after the name it opened, gp3.exe; the
// Linux build after the folder's spelling; a case-blind tool may have
// changed the suffix's case too.
constexpr CaseCase kCopiesInAnyCase[] = {
    {"LowerBesideLower", "gp3.exe", "gp3.exe.vantrel-original"},
    {"WindowsBuildBesideUpper", "GP3.EXE", "gp3.exe.vantrel-original"},
    {"LinuxBuildBesideUpper", "GP3.EXE", "GP3.EXE.vantrel-original"},
    {"UpperBesideLower", "gp3.exe", "GP3.EXE.vantrel-original"},
    {"MixedBesideMixed", "Gp3.Exe", "gP3.eXe.vantrel-original"},
    {"SuffixInUpperCase", "Gp3.exe", "GP3.EXE.VANTREL-ORIGINAL"},
};

TEST_F(SafetyCopy, ACopyIsFoundWhateverTheCaseOfEitherName) {
    const QByteArray original = SyntheticExe(test::kSyntheticExeSize, 6).bytes();
    // Differs from both the original and the factory values, so the update and the restore that
    // follow each have something to change.
    const QByteArray changed = SyntheticExe().putStoredValues(test::editedSet().records()).bytes();
    for (const CaseCase& c : kCopiesInAnyCase) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString exe = dir.filePath(QLatin1String(c.exe));
        const QString copy = dir.filePath(QLatin1String(c.copy));
        put(exe, changed);
        put(copy, original);
        const FileState copyBefore = FileState::of(copy);
        // The answer must be the name found in the folder, not one built from the executable's
        // spelling. For WindowsBuildBesideUpper that is gp3.exe.vantrel-original beside GP3.EXE.
        EXPECT_EQ(safetyCopyPath(exe), copy);

        UpdateResult made{.safetyCopyMade = QStringLiteral("stale")};
        ASSERT_TRUE(UpdateExe(exe, test::factorySet().records(), {}, &made).ok());
        EXPECT_EQ(made.safetyCopyMade, QString()) << "a second copy was made";
        const QStringList both = sortedNames({c.exe, c.copy});
        EXPECT_EQ(test::entriesOf(dir.path()), both);

        const FileError restored = restoreExe(exe);
        ASSERT_TRUE(restored.ok()) << restored.message().toStdString();
        EXPECT_EQ(readAll(exe), original);
        EXPECT_EQ(FileState::of(copy), copyBefore);
        EXPECT_EQ(test::entriesOf(dir.path()), both);

        // With gp3.exe gone, the copy brings it back under the name given.
        ASSERT_TRUE(QFile::remove(exe));
        ASSERT_TRUE(restoreExe(exe).ok());
        EXPECT_EQ(readAll(exe), original);
    }
}

TEST_F(SafetyCopy, ANewCopyTakesTheNameOfTheFileAsTheFolderSpellsIt) {
    for (const char* name : {"gp3.exe", "GP3.EXE", "Gp3.Exe"}) {
        SCOPED_TRACE(name);
        QTemporaryDir dir;
        const QString exe = dir.filePath(QLatin1String(name));
        const QByteArray original = SyntheticExe().bytes();
        put(exe, original);
        UpdateResult made;
        ASSERT_TRUE(UpdateExe(exe, test::editedSet().records(), {}, &made).ok());
        // The file's own spelling is kept and the suffix is added in lower case: Gp3.Exe gives
        // Gp3.Exe.vantrel-original.
        const QString expected = QLatin1String(name) + QStringLiteral(".vantrel-original");
        EXPECT_EQ(made.safetyCopyMade, dir.filePath(expected));
        EXPECT_EQ(test::entriesOf(dir.path()), sortedNames({name, expected}));
        EXPECT_EQ(readAll(dir.filePath(expected)), original);
    }
}

// Only a folder that tells upper from lower case can hold both names.
TEST_F(SafetyCopy, TwoCopiesInDifferentCaseAreOneWhenTheirBytesAreTheSame) {
#ifdef Q_OS_WIN
    GTEST_SKIP() << "Windows' names are case-blind: a folder holds one of the two";
#endif
    const QByteArray original = SyntheticExe(test::kSyntheticExeSize, 7).bytes();
    const QByteArray other = SyntheticExe(test::kSyntheticExeSize, 8).bytes();
    const QString exe = m_dir.filePath(QStringLiteral("GP3.EXE"));
    const QString upper = m_dir.filePath(QStringLiteral("GP3.EXE.vantrel-original"));
    const QString lower = m_dir.filePath(QStringLiteral("gp3.exe.vantrel-original"));
    const QByteArray current = SyntheticExe().putStoredValues(test::editedSet().records()).bytes();

    // The same bytes: one copy, the one named after the file.
    put(exe, current);
    put(upper, original);
    put(lower, original);
    // Both names are present and hold the same bytes. The one that matches the spelling GP3.EXE
    // wins.
    EXPECT_EQ(safetyCopyPath(exe), upper);
    UpdateResult made{.safetyCopyMade = QStringLiteral("stale")};
    ASSERT_TRUE(UpdateExe(exe, test::factorySet().records(), {}, &made).ok());
    EXPECT_EQ(made.safetyCopyMade, QString());
    ASSERT_TRUE(restoreExe(exe).ok());
    EXPECT_EQ(readAll(exe), original);

    // Other bytes: which of them is the original cannot be told.
    put(exe, current);
    // Changes just the lower-case copy. The other still holds the original, so the two now
    // disagree while both remain valid executables of the right length.
    put(lower, other);
    const FileState exeBefore = FileState::of(exe);
    // The refusal must name both paths, because the user has to decide which copy to keep.
    const auto namesBoth = [&](const FileError& error) {
        EXPECT_EQ(error.kind, FileErrorKind::NotWritable) << error.message().toStdString();
        EXPECT_TRUE(error.reason.contains(QStringLiteral("two safety copies")));
        EXPECT_TRUE(error.reason.contains(upper)) << error.reason.toStdString();
        EXPECT_TRUE(error.reason.contains(lower)) << error.reason.toStdString();
    };
    // The dry run goes first and must refuse exactly as the real one does. Neither the update nor
    // the restore may pick a copy by its name here.
    for (const bool dryRun : {true, false}) {
        UpdateOptions options;
        options.dryRun = dryRun;
        namesBoth(UpdateExe(exe, test::factorySet().records(), options, &made));
        namesBoth(restoreExe(exe, {.dryRun = dryRun}));
    }
    EXPECT_EQ(FileState::of(exe), exeBefore);
    EXPECT_EQ(readAll(upper), original);
    EXPECT_EQ(readAll(lower), other);
    // The executable and the two copies: no third copy and no leftover file from the refused
    // calls.
    EXPECT_EQ(entries().size(), 3);
}

// Vantrel never writes into a safety copy, whatever the case of its name.
TEST_F(SafetyCopy, ACopyIsNeverTheTargetOfAnUpdateInAnyCase) {
    const QString copy = m_dir.filePath(QStringLiteral("GP3.EXE.VANTREL-ORIGINAL"));
    const QByteArray original = SyntheticExe().bytes();
    put(copy, original);
    // The file holds a valid game executable, so its name is the one ground for refusing it.
    const FileError error = UpdateExe(copy, test::editedSet().records());
    EXPECT_EQ(error.kind, FileErrorKind::NotWritable) << error.message().toStdString();
    EXPECT_TRUE(error.reason.contains(QStringLiteral("is a safety copy")));
    EXPECT_EQ(readAll(copy), original);
}

// A copy kept read-only (a game installed from CD) must not make gp3.exe
// read-only when it is put back: the next update would be refused.
TEST_F(SafetyCopy, ARestoredFileIsWritableWhateverTheCopysReadOnlyMark) {
    const QByteArray original = SyntheticExe().bytes();
    // No gp3.exe is put here, so the restore has to create it and cannot take over the access of
    // an existing file.
    put(copyPath(), original);
    ASSERT_TRUE(QFile::setPermissions(copyPath(), QFile::ReadOwner | QFile::ReadGroup));
    ASSERT_TRUE(restoreExe(exePath()).ok());
    EXPECT_EQ(readAll(exePath()), original);
    EXPECT_TRUE(QFile::permissions(exePath()) & QFile::WriteOwner);
    EXPECT_FALSE(QFile::permissions(copyPath()) & QFile::WriteOwner) << "the copy was changed";
    ASSERT_TRUE(update().ok());
    // Windows will not delete a read-only file, so the mark is lifted to let the temporary folder
    // be removed.
    ASSERT_TRUE(QFile::setPermissions(copyPath(), QFile::ReadOwner | QFile::WriteOwner));
}

// The first update keeps its copy even when gp3.exe cannot then be
// replaced, and says so: the copy is there, gp3.exe as it was.
TEST_F(SafetyCopy, AFirstUpdateThatFailsAfterTheCopySaysWhatItDid) {
    const QByteArray original = SyntheticExe().bytes();
    put(exePath(), original);
    UpdateResult made;
    FileError error;
    {
        // The fault hits the rename onto gp3.exe, which comes after the safety copy is made. The
        // inner block ends it before the results are examined.
        const FailOn fault(FileOp::Rename, exePath());
        error = update(&made);
    }
    EXPECT_EQ(error.kind, FileErrorKind::WriteFailed) << error.message().toStdString();
    // Filled in although the update failed, so a caller can still tell the user about the new
    // file.
    EXPECT_EQ(made.safetyCopyMade, copyPath());
    EXPECT_TRUE(error.reason.contains(QStringLiteral("made the safety copy ") +
                                      QDir::toNativeSeparators(copyPath())))
        << error.reason.toStdString();
    EXPECT_TRUE(error.reason.endsWith(QStringLiteral("gp3.exe was left as it was")))
        << error.reason.toStdString();
    // That phrase would be untrue here, since the safety copy was written.
    EXPECT_FALSE(error.reason.contains(QStringLiteral("nothing was written")));
    EXPECT_EQ(readAll(exePath()), original);
    EXPECT_EQ(readAll(copyPath()), original);
}

// A copy that is there but cannot be read now (held by another program,
// not readable by this user) may be the true one: the way on is to let it
// be read, never to move it away.
TEST_F(SafetyCopy, ACopyThatCannotBeReadNowIsToBeLetGoNotMovedAway) {
    const QByteArray original = SyntheticExe().bytes();
    put(exePath(), original);
    put(copyPath(), original);
    // The copy itself is a good one with the right bytes. Just opening it fails, which must not be
    // taken for a copy that could not restore gp3.exe.
    const FailOn fault(FileOp::Open, copyPath());
    for (const FileError& error : {update(), restoreExe(exePath())}) {
        EXPECT_TRUE(error.message().startsWith(QDir::toNativeSeparators(exePath()) +
                                               QStringLiteral(": its safety copy")))
            << error.message().toStdString();
        EXPECT_TRUE(error.reason.contains(QStringLiteral("close the program that holds it")))
            << error.reason.toStdString();
        EXPECT_TRUE(error.reason.endsWith(QStringLiteral("nothing was written")));
        // The opposite of the advice for an unfit copy, which does say to move the file away.
        // Following that here could cost the user the true original.
        EXPECT_FALSE(error.reason.contains(QStringLiteral("away"))) << error.reason.toStdString();
    }
    EXPECT_EQ(readAll(exePath()), original);
    EXPECT_EQ(readAll(copyPath()), original);
}

// --- The copy itself ---
// --- The copy itself ---

TEST_F(SafetyCopy, CopyToNewFileCopiesContentAndModeAndNeverReplaces) {
    // Just 5000 bytes, far too short for an update: copyToNewFile() copies whatever it is given
    // and does not ask for a game executable.
    const QByteArray original = SyntheticExe(5000, 4).bytes();
    put(exePath(), original);
    // The source is read-only, so the copy must be filled before it takes over that access, or be
    // written through a handle that is already open.
    ASSERT_TRUE(QFile::setPermissions(exePath(), QFile::ReadOwner | QFile::ReadGroup));
    const QString to = m_dir.filePath(QStringLiteral("copy.bin"));
    ASSERT_TRUE(copyToNewFile(exePath(), to).ok());
    EXPECT_EQ(readAll(to), original);
    EXPECT_EQ(accessOf(to), accessOf(exePath()));

    const QString taken = m_dir.filePath(QStringLiteral("taken.bin"));
    ASSERT_TRUE(writeAll(taken, "someone's file"));
    const FileError error = copyToNewFile(exePath(), taken);
    EXPECT_EQ(error.kind, FileErrorKind::NotWritable) << error.message().toStdString();
    EXPECT_TRUE(error.reason.contains(QStringLiteral("already exists")));
    EXPECT_EQ(readAll(taken), "someone's file");

    EXPECT_EQ(copyToNewFile(m_dir.filePath(QStringLiteral("none")), to + "2").kind,
              FileErrorKind::NotFound);
    EXPECT_EQ(copyToNewFile(m_dir.path(), to + "3").kind, FileErrorKind::CannotOpen);
    // A missing target folder is reported as NotWritable, while NotFound is kept for a missing
    // source.
    EXPECT_EQ(copyToNewFile(exePath(), m_dir.filePath(QStringLiteral("no/such/folder"))).kind,
              FileErrorKind::NotWritable);
    // The failed calls aimed at copy.bin2, copy.bin3 and a path under "no". None of them may leave
    // an empty or partial file behind.
    EXPECT_EQ(entries(), (QStringList{"copy.bin", "gp3.exe", "taken.bin"}));
}

TEST_F(SafetyCopy, CopyToNewFileFollowsALinkAndNeverReplacesOne) {
    if (!kSymbolicLinks) {
        GTEST_SKIP() << "no symbolic links here";
    }
    const QByteArray original = SyntheticExe(5000, 4).bytes();
    put(exePath(), original);

    // Through a link to it: the copy is a file holding the target's bytes.
    const QString link = m_dir.filePath(QStringLiteral("link.exe"));
    ASSERT_TRUE(QFile::link(exePath(), link));
    const QString fromLink = m_dir.filePath(QStringLiteral("from-link.bin"));
    ASSERT_TRUE(copyToNewFile(link, fromLink).ok());
    EXPECT_FALSE(QFileInfo(fromLink).isSymLink());
    EXPECT_EQ(readAll(fromLink), original);

    const QString dangling = m_dir.filePath(QStringLiteral("dangling.bin"));
    ASSERT_TRUE(QFile::link(m_dir.filePath(QStringLiteral("nothing")), dangling));
    // A plain test for existence follows the link, finds nothing and would take the name for free.
    // The link itself must count as something already there.
    const FileError error = copyToNewFile(exePath(), dangling);
    EXPECT_EQ(error.kind, FileErrorKind::NotWritable) << error.message().toStdString();
    EXPECT_TRUE(error.reason.contains(QStringLiteral("already exists")));
    EXPECT_TRUE(QFileInfo(dangling).isSymLink());
    // Had the copy been written through the link, its bytes would have landed in this file.
    EXPECT_FALSE(QFileInfo::exists(m_dir.filePath(QStringLiteral("nothing"))));
    EXPECT_EQ(entries(), (QStringList{"dangling.bin", "from-link.bin", "gp3.exe", "link.exe"}));
}

} // namespace
} // namespace vantrel
