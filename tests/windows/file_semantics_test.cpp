// Replacing and copying files with Windows' own semantics: files the game
// or another program holds open, the read-only mark, access control lists
// and attributes, other programs acting between the start of an update and
// its rename, and names beyond ASCII and beyond MAX_PATH.
#include "support/nth_fault.h"
#include "win_support.h"

#include "fileio/fileio.h"
#include "gamefile/gameexe.h"
#include "support/case_name.h"
#include "support/synthetic_exe.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace vantrel::test {
namespace {

using test::PrintTo;

// Ten different digits, so that bytes written or read at a wrong offset show up in the comparison.
const QByteArray kOld = QByteArrayLiteral("0123456789");
const QByteArray kNew = QByteArrayLiteral("new content");
// kOld with the patch of patchFile written over it.
const QByteArray kPatched = QByteArrayLiteral("0XY3456789");

// The two ways a file gets replaced here: with whole new content, or with a copy of itself that
// has some bytes patched. Many tests below run with both, because only the second needs an
// existing file to start from.
enum class Op { Save, Patch };

// The one entrance for both operations, so that a table row can name the operation as data. A save
// creates a missing file, while a patch of a missing file is refused with NotFound.
FileError run(Op op, const QString& path) {
    if (op == Op::Save) {
        return replaceFile(path, kNew, ReplacePolicy::CreateOrReplace);
    }
    PatchedCopyPlan plan;
    // Two bytes at offset 1: 0123456789 becomes 0XY3456789, and the length stays ten.
    plan.patches = {{1, QByteArrayLiteral("XY")}};
    return replaceWithPatchedCopy(path, plan);
}

// Keeps a missing file apart from an empty one: nullopt for the first, an empty array for the
// second. An expected value of {} in the tables below therefore demands that no file is there.
std::optional<QByteArray> contentOf(const QString& path) {
    if (!QFile::exists(path)) {
        return std::nullopt;
    }
    return readAll(path);
}

// A folder of its own for each case; its files lose their marks first so
// that it can be removed.
class Scratch {
public:
    // The body of a destructor runs before the members are destroyed, so the marks are gone by the
    // time m_dir removes the folder. Windows refuses to delete a file that is still marked
    // read-only.
    ~Scratch() {
        for (const QString& name : entriesOf(m_dir.path())) {
            setAttributes(m_dir.filePath(name), FILE_ATTRIBUTE_NORMAL);
        }
    }
    bool isValid() const { return m_dir.isValid(); }
    QString path() const { return m_dir.path(); }
    QString filePath(const QString& name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
};

// --- Replacing a file ---

constexpr DWORD kNoAttributes = 0;
// All bits set, which is no real share mode. Zero could not serve as the mark for this, since it
// is the share mode that lets nobody else in, and HeldWithoutSharing uses it.
constexpr DWORD kNotHeld = ~DWORD{0};

// One row describes the file before the run, another program's hold on it, the operation, and what
// must be found afterwards. In a row that expects a refusal, after repeats existing, because a
// refused operation may change nothing.
struct ReplacementCase {
    const char* name;
    QString folder; // below the scratch folder; empty: the scratch folder
    QString fileName;
    std::optional<QByteArray> existing; // none: no file there
    DWORD attributes;                   // given to the existing file
    DWORD holdAccess;                   // another program's handle during the run
    DWORD holdShare;                    // kNotHeld: none
    Op op;
    FileErrorKind kind;
    QString messagePart; // of a refusal's message
    std::optional<QByteArray> after;
};

const QString kExe = QStringLiteral("gp3.exe");
const QString kPhysics = QStringLiteral("car.qvp");
// Umlauts and Japanese characters together: a path that went through a code page such as 1252 on
// its way would lose the Japanese ones and miss the file.
const QString kNonAsciiFolder = QString::fromUtf8("Spiele \u00e4 \u00fc \u65e5\u672c");
const QString kNonAsciiExe = QString::fromUtf8("gp3 \u00e4 \u00fc \u65e5\u672c.exe");
// Four folders of 70 characters: the file's name is longer than MAX_PATH.
const QString kLongFolder = QString(70, QLatin1Char('a')) + QLatin1Char('/') +
                            QString(70, QLatin1Char('b')) + QLatin1Char('/') +
                            QString(70, QLatin1Char('c')) + QLatin1Char('/') +
                            QString(70, QLatin1Char('d'));
// Compared with the end of a message. The question about the game goes with gp3.exe; the row for
// car.qvp expects the same refusal without it.
const QString kInUseByTheGame =
    QStringLiteral("is in use by another program (is the game running?); nothing was written");

std::vector<ReplacementCase> replacementCases() {
    using enum FileErrorKind;
    constexpr DWORD kRead = GENERIC_READ;
    constexpr DWORD kReadWrite = GENERIC_READ | GENERIC_WRITE;
    constexpr DWORD kRO = FILE_ATTRIBUTE_READONLY;
    constexpr DWORD kNone = kNoAttributes;
    // The name reads like a share mode, but in this table it means that no other program holds the
    // file. The access beside it is then ignored and stands at 0.
    constexpr DWORD kAll = kNotHeld;
    constexpr DWORD kShareRW = FILE_SHARE_READ | FILE_SHARE_WRITE;
    const QString noMessage;
    // The four rows that hold gp3.exe fail for different reasons under Windows' sharing rules.
    // With a share mode of 0 or of reading alone, nobody else can open the file for writing. With
    // reading and writing shared, such an open succeeds, but a replacement also needs the sharing
    // of a delete, which none of the four grants. All of them must end in the same message and
    // leave the old content.
    return {
        {"ExistingFileReplaced",
         {},
         kPhysics,
         kOld,
         kNone,
         0,
         kAll,
         Op::Save,
         None,
         noMessage,
         kNew},
        {"NewFileCreated", {}, kPhysics, {}, kNone, 0, kAll, Op::Save, None, noMessage, kNew},
        {"ExistingFilePatched",
         {},
         kExe,
         kOld,
         kNone,
         0,
         kAll,
         Op::Patch,
         None,
         noMessage,
         kPatched},
        {"NonAsciiNameInANonAsciiFolderPatched", kNonAsciiFolder, kNonAsciiExe, kOld, kNone, 0,
         kAll, Op::Patch, None, noMessage, kPatched},
        {"NonAsciiNameInANonAsciiFolderCreated",
         kNonAsciiFolder,
         kNonAsciiExe,
         {},
         kNone,
         0,
         kAll,
         Op::Save,
         None,
         noMessage,
         kNew},
        {"NameLongerThanMaxPathPatched", kLongFolder, kExe, kOld, kNone, 0, kAll, Op::Patch, None,
         noMessage, kPatched},
        {"NameLongerThanMaxPathCreated",
         kLongFolder,
         kPhysics,
         {},
         kNone,
         0,
         kAll,
         Op::Save,
         None,
         noMessage,
         kNew},
        {"ReadOnlyFileNotSaved",
         {},
         kPhysics,
         kOld,
         kRO,
         0,
         kAll,
         Op::Save,
         NotWritable,
         QStringLiteral("car.qvp: cannot be written (it is read-only); nothing was written"),
         kOld},
        {"ReadOnlyFileNotPatched",
         {},
         kExe,
         kOld,
         kRO,
         0,
         kAll,
         Op::Patch,
         NotWritable,
         QStringLiteral("gp3.exe: cannot be written (it is read-only); nothing was written"),
         kOld},
        {"HeldWithoutSharing",
         {},
         kExe,
         kOld,
         kNone,
         kRead,
         0,
         Op::Patch,
         NotWritable,
         kInUseByTheGame,
         kOld},
        {"HeldWithReadSharingAsTheGameHoldsIt",
         {},
         kExe,
         kOld,
         kNone,
         kRead,
         FILE_SHARE_READ,
         Op::Patch,
         NotWritable,
         kInUseByTheGame,
         kOld},
        {"HeldForWritingWithReadAndWriteSharing",
         {},
         kExe,
         kOld,
         kNone,
         kReadWrite,
         kShareRW,
         Op::Patch,
         NotWritable,
         kInUseByTheGame,
         kOld},
        // Opening it for writing succeeds; only the replacement needs the
        // sharing of a delete.
        {"HeldWithoutDeleteSharing",
         {},
         kExe,
         kOld,
         kNone,
         kRead,
         kShareRW,
         Op::Patch,
         NotWritable,
         kInUseByTheGame,
         kOld},
        {"PhysicsFileHeldWithoutSharing",
         {},
         kPhysics,
         kOld,
         kNone,
         kRead,
         0,
         Op::Save,
         NotWritable,
         QStringLiteral("car.qvp: is in use by another program; nothing was written"),
         kOld},
        {"MissingFileNotPatched",
         {},
         kExe,
         {},
         kNone,
         0,
         kAll,
         Op::Patch,
         NotFound,
         QStringLiteral("gp3.exe: no such file"),
         {}},
    };
}

class Replacing : public testing::TestWithParam<ReplacementCase> {};

// Sets one row's scene, runs the operation and then compares four things: the error, the content,
// the names in the folder and the attributes. The names matter as much as the content, because a
// temporary file left behind would show nowhere else.
TEST_P(Replacing, ReplacesOrRefusesAndLeavesNothingBehind) {
    const ReplacementCase& c = GetParam();
    Scratch scratch;
    ASSERT_TRUE(scratch.isValid());
    const QString folder = c.folder.isEmpty() ? scratch.path() : scratch.filePath(c.folder);
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = QDir(folder).filePath(c.fileName);
    if (c.existing) {
        ASSERT_TRUE(writeAll(path, *c.existing));
    }
    if (c.attributes != kNoAttributes) {
        ASSERT_TRUE(setAttributes(path, c.attributes));
    }
    // Read back from the file instead of taken from the row, because the system may report more
    // marks than were set, such as the archive mark.
    const DWORD attributesBefore = attributesOf(path);
    std::optional<HeldOpen> held;
    // The other program's handle is opened after the file has its content and marks; with a share
    // mode of 0 it would keep writeAll out.
    if (c.holdShare != kNotHeld) {
        held.emplace(path, c.holdAccess, c.holdShare);
        ASSERT_TRUE(held->valid());
    }

    const FileError error = run(c.op, path);
    // Let go before the checks: while a share mode of 0 is in force, contentOf could not read the
    // file.
    held.reset();

    EXPECT_EQ(error.kind, c.kind) << error.message().toStdString();
    // The scratch folder has another name on each run, so the message is checked from both ends.
    // For ReadOnlyFileNotSaved it has to start with the folder in native separators and end with
    // car.qvp and the reason.
    if (!c.messagePart.isEmpty()) {
        EXPECT_TRUE(error.message().startsWith(QDir::toNativeSeparators(folder)))
            << error.message().toStdString();
        EXPECT_TRUE(error.message().endsWith(c.messagePart)) << error.message().toStdString();
    }
    EXPECT_EQ(contentOf(path), c.after);
    // The folder must hold the one file or nothing at all. For MissingFileNotPatched the list is
    // empty, so a refused patch may not leave even an empty file.
    const QStringList expected = c.after ? QStringList{c.fileName} : QStringList{};
    EXPECT_EQ(entriesOf(folder), expected);
    if (c.attributes != kNoAttributes) {
        EXPECT_EQ(attributesOf(path), attributesBefore);
    }
}

INSTANTIATE_TEST_SUITE_P(WindowsFiles, Replacing, testing::ValuesIn(replacementCases()),
                         CaseName());

TEST(WindowsFiles, AFolderIsNotReplaced) {
    Scratch scratch;
    const QString path = scratch.filePath(kPhysics);
    // The name the save is to write is taken by a folder. The checks at the end make sure that it
    // is still a folder and that the refused save left nothing beside it.
    ASSERT_TRUE(QDir().mkpath(path));
    const FileError error = run(Op::Save, path);
    EXPECT_EQ(error.kind, FileErrorKind::NotWritable);
    EXPECT_TRUE(error.reason.contains(QStringLiteral("is a folder")))
        << error.message().toStdString();
    EXPECT_TRUE(QFileInfo(path).isDir());
    EXPECT_EQ(entriesOf(scratch.path()), QStringList{kPhysics});
}

// --- Reading a file another program holds ---

struct ReadCase {
    // One row pairs the way another program holds the file with the outcome of a read. The file
    // itself is the same in each row, so the outcome depends on the handle alone.
    const char* name;
    DWORD holdAccess;
    DWORD holdShare; // kNotHeld: none
    FileErrorKind kind;
    QString messageEnd;
};

class Reading : public testing::TestWithParam<ReadCase> {};

// The running game shares reading, so an import works while it runs; a
// program that may write the file meanwhile stops the read.
TEST_P(Reading, ReadsBesideTheGameButNotBesideAWriter) {
    const ReadCase& c = GetParam();
    Scratch scratch;
    const QString path = scratch.filePath(kExe);
    ASSERT_TRUE(writeAll(path, kOld));
    std::optional<HeldOpen> held;
    if (c.holdShare != kNotHeld) {
        held.emplace(path, c.holdAccess, c.holdShare);
        ASSERT_TRUE(held->valid());
    }
    // The span starts at offset 2 and is three bytes long, so 0123456789 gives 234.
    const FileSpansContent read = readFileSpans(path, {{2, 3}});
    EXPECT_EQ(read.error.kind, c.kind) << read.error.message().toStdString();
    EXPECT_TRUE(read.error.message().endsWith(c.messageEnd)) << read.error.message().toStdString();
    if (c.kind == FileErrorKind::None) {
        ASSERT_EQ(read.data.size(), 1u);
        EXPECT_EQ(read.data.front(), QByteArrayLiteral("234"));
    }
}

// HeldForWriting shares both reading and writing and must be refused all the same. Under Windows'
// rules an open that does not itself share writing fails while another handle has write access,
// and a read that allowed for writers could return bytes from two states of the file.
// HeldByTheRunningGame has read access only, so nothing stands in a reader's way.
INSTANTIATE_TEST_SUITE_P(
    WindowsFiles, Reading,
    testing::Values(
        ReadCase{"NotHeld", 0, kNotHeld, FileErrorKind::None, {}},
        ReadCase{"HeldByTheRunningGame", GENERIC_READ, FILE_SHARE_READ, FileErrorKind::None, {}},
        ReadCase{"HeldWithoutSharing", GENERIC_READ, 0, FileErrorKind::CannotOpen,
                 QStringLiteral("gp3.exe: is in use by another program (is the game running?)")},
        ReadCase{"HeldForWriting", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                 FileErrorKind::CannotOpen,
                 QStringLiteral("gp3.exe: is in use by another program (is the game running?)")}),
    CaseName());

// A device's name in any folder names the device, which is no file.
TEST(WindowsFiles, ADeviceIsNeitherReadNorReplaced) {
    Scratch scratch;
    const QString path = scratch.filePath(QStringLiteral("NUL"));
    const FileSpansContent read = readFileSpans(path, {{0, 1}});
    EXPECT_EQ(read.error.kind, FileErrorKind::CannotOpen);
    EXPECT_TRUE(read.error.reason.contains(QStringLiteral("is not a regular file")))
        << read.error.message().toStdString();
    const FileError saved = replaceFile(path, kNew, ReplacePolicy::CreateOrReplace);
    EXPECT_EQ(saved.kind, FileErrorKind::NotWritable);
    EXPECT_TRUE(saved.reason.contains(QStringLiteral("is not a regular file")))
        << saved.message().toStdString();
    // Neither a temporary file nor a real file called NUL may have appeared in the folder.
    EXPECT_EQ(entriesOf(scratch.path()), QStringList{});
}

// --- Another program acting between the start of a replacement and its rename ---

struct MeanwhileCase {
    // Here after is mostly what the other program left behind, not what the operation wanted to
    // write: whatever act does to the file has to survive the run. Where act only opens the file,
    // that is the old content.
    const char* name;
    Op op;
    std::optional<QByteArray> existing;
    // What the other program does, given the file's path and a handle it
    // may keep for the rest of the run.
    std::function<void(const QString& path, std::optional<HeldOpen>& held)> act;
    FileErrorKind kind;
    QString reasonPart;
    std::optional<QByteArray> after;
};

// Differs from the old, the new and the patched content, so that a comparison tells whose bytes
// are in the file.
const QByteArray kTheirs = QByteArrayLiteral("their content");

std::vector<MeanwhileCase> meanwhileCases() {
    using enum FileErrorKind;
    // Shared by the rows in which a file that was there at the start has been replaced, written or
    // removed by the time of the rename.
    const QString changed =
        QStringLiteral("another program changed it while it was being updated; nothing was "
                       "written");
    return {
        {"ReplacedByAnotherFile", Op::Patch, kOld,
         [](const QString& path, std::optional<HeldOpen>&) {
             // The other program does a replacement of its own: it writes a second file and moves
             // it over the path. The name is then the same as before, but it leads to a different
             // file.
             const QString other = path + QStringLiteral(".theirs");
             writeAll(other, kTheirs);
             ::MoveFileExW(wide(other).c_str(), wide(path).c_str(), MOVEFILE_REPLACE_EXISTING);
         },
         Changed, changed, kTheirs},
        {"WrittenInPlace", Op::Patch, kOld,
         [](const QString& path, std::optional<HeldOpen>&) {
             // Overwrites the first two bytes, so 0123456789 becomes ZZ23456789. The length stays
             // ten, so the size alone would not give the change away. The file is closed, and its
             // data written out, when the lambda returns.
             QFile file(path);
             file.open(QIODevice::ReadWrite);
             file.write("ZZ");
         },
         Changed, changed, QByteArrayLiteral("ZZ23456789")},
        // Only the change time tells this one.
        {"WrittenInPlaceWithItsTimesPutBack", Op::Patch, kOld,
         [](const QString& path, std::optional<HeldOpen>&) {
             const HANDLE file =
                 ::CreateFileW(wide(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
             // The three times are read before the write and set again after it, and two bytes
             // over two leave the size alone. The change time is a fourth one that the file system
             // keeps; SetFileTime has no parameter for it.
             FILETIME created{}, accessed{}, written{};
             ::GetFileTime(file, &created, &accessed, &written);
             // WriteFile needs somewhere to put its count when it is called without an OVERLAPPED
             // structure.
             DWORD done = 0;
             ::WriteFile(file, "ZZ", 2, &done, nullptr);
             ::SetFileTime(file, &created, &accessed, &written);
             ::CloseHandle(file);
         },
         Changed, changed, QByteArrayLiteral("ZZ23456789")},
        {"Removed",
         Op::Patch,
         kOld,
         [](const QString& path, std::optional<HeldOpen>&) { QFile::remove(path); },
         Changed,
         changed,
         {}},
        {"OpenedWithoutSharing", Op::Patch, kOld,
         [](const QString& path, std::optional<HeldOpen>& held) {
             // Kept in the test's own optional, so that the file is still held when the rename is
             // tried. A local object would let it go as soon as this lambda returned.
             held.emplace(path, GENERIC_READ, 0);
         },
         NotWritable, kInUseByTheGame, kOld},
        {"NewFileCreatedByAnotherProgram",
         Op::Save,
         {},
         [](const QString& path, std::optional<HeldOpen>&) { writeAll(path, kTheirs); },
         Changed,
         QStringLiteral("another program created it while it was being updated; nothing was "
                        "written"),
         kTheirs},
    };
}

class ChangedMeanwhile : public testing::TestWithParam<MeanwhileCase> {};

// Each row lets another program act at the last moment, when the operation has already begun, and
// then expects that program's state of the file to win. The error must say so, and the folder may
// hold nothing besides that file.
TEST_P(ChangedMeanwhile, TheOtherProgramsFileIsKeptAndNothingIsWritten) {
    const MeanwhileCase& c = GetParam();
    Scratch scratch;
    const QString path = scratch.filePath(kExe);
    if (c.existing) {
        ASSERT_TRUE(writeAll(path, *c.existing));
    }
    std::optional<HeldOpen> held;
    FileError error;
    {
        // Runs the row's act as the operation comes to its rename. The block ends the hook's life
        // before the checks, which use the file themselves.
        ActAt other(FileOp::Rename, [&] { c.act(path, held); });
        error = run(c.op, path);
    }
    // OpenedWithoutSharing still holds the file at this point, and contentOf could not read it.
    held.reset();
    EXPECT_EQ(error.kind, c.kind) << error.message().toStdString();
    EXPECT_TRUE(error.reason.endsWith(c.reasonPart)) << error.message().toStdString();
    EXPECT_EQ(contentOf(path), c.after);
    EXPECT_EQ(entriesOf(scratch.path()), c.after ? QStringList{kExe} : QStringList{});
}

INSTANTIATE_TEST_SUITE_P(WindowsFiles, ChangedMeanwhile, testing::ValuesIn(meanwhileCases()),
                         CaseName());

// --- The temporary files of runs that were killed ---

// A process that has ended, whose id is free again.
DWORD endedProcessId() {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // CreateProcessW may write into its command line, so it gets a buffer of its own and not a
    // literal.
    std::wstring command = L"cmd.exe /c exit 0";
    if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW,
                          nullptr, nullptr, &startup, &process)) {
        // Zero stands for a failure here; the test that depends on an ended process asserts that
        // it got another value.
        return 0;
    }
    ::WaitForSingleObject(process.hProcess, INFINITE);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    // Windows keeps an id taken for as long as a handle to its process is open. That is why both
    // the wait for the end and the closing of the handles come before the id is handed out.
    return process.dwProcessId;
}

// A process that runs until this goes away.
class RunningProcess {
public:
    RunningProcess() {
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        // The command would end at once, but the process is created suspended and never gets to
        // run it. It therefore exists until the destructor terminates it, however long the test
        // takes.
        std::wstring command = L"cmd.exe /c exit 0";
        ::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE,
                         CREATE_SUSPENDED | CREATE_NO_WINDOW, nullptr, nullptr, &startup,
                         &m_process);
    }
    ~RunningProcess() {
        // Null when the process could not be created. The id is then 0, which the test asserts
        // against before it uses it.
        if (m_process.hProcess != nullptr) {
            ::TerminateProcess(m_process.hProcess, 0);
            ::CloseHandle(m_process.hThread);
            ::CloseHandle(m_process.hProcess);
        }
    }
    // A copy would terminate the process early and close the same handles a second time.
    RunningProcess(const RunningProcess&) = delete;
    RunningProcess& operator=(const RunningProcess&) = delete;
    DWORD id() const { return m_process.dwProcessId; }

private:
    PROCESS_INFORMATION m_process{};
};

// FNV-1a of the name's UTF-8 bytes, as the temporary names carry it.
QString nameHash(const QString& name) {
    std::uint32_t hash = 2166136261u;
    for (const char c : name.toUtf8()) {
        // The byte is taken as unsigned, because a negative char would be widened with its sign
        // and flip the upper 24 bits for names beyond ASCII. The product is meant to wrap at 32
        // bits, which unsigned arithmetic guarantees.
        hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    }
    // Always eight lower-case hexadecimal digits, with zeros in front if need be. A file named
    // just a would give e40c292c.
    return QStringLiteral("%1").arg(hash, 8, 16, QLatin1Char('0'));
}

// Builds a name from the hash of the file it was written for, the id of the process that wrote it
// and a random part of six characters. With writer 1234 it ends in .1234.Ab12Cd. The parts are
// parameters, so that a test can get exactly one of them wrong.
QString tempName(const QString& file, DWORD writer, const char* random = "Ab12Cd") {
    return QStringLiteral(".vantrel.%1.%2.%3")
        .arg(nameHash(file))
        .arg(writer)
        .arg(QLatin1String(random));
}

TEST(WindowsTemporaryFiles, OfEndedRunsAreRemovedAndNothingElse) {
    Scratch scratch;
    const QString path = scratch.filePath(kExe);
    ASSERT_TRUE(writeAll(path, kOld));
    const DWORD ended = endedProcessId();
    const RunningProcess running;
    ASSERT_NE(ended, 0u);
    ASSERT_NE(running.id(), 0u);
    // Two leftovers of the same ended process with different random parts: the next run has to
    // clear away both, not stop at the first.
    const QStringList gone = {tempName(kExe, ended), tempName(kExe, ended, "zz99ZZ")};
    // Its name fits the pattern in every part, six random characters included, but it is a folder
    // and must stay.
    const QString folder = tempName(kExe, ended, "Folder");
    // Each of these misses the pattern or the rule in one point. In order: the writer is still
    // running, the writer is this very process, the hash belongs to car.qvp, the random part has
    // seven characters, it has five, and the leading dot is missing.
    const QStringList kept = {
        tempName(kExe, running.id()),   tempName(kExe, ::GetCurrentProcessId()),
        tempName(kPhysics, ended),      tempName(kExe, ended) + QLatin1Char('0'),
        tempName(kExe, ended, "Ab12C"), tempName(kExe, ended).mid(1),
    };
    for (const QString& name : gone + kept) {
        ASSERT_TRUE(writeAll(scratch.filePath(name), "left"));
    }
    ASSERT_TRUE(QDir(scratch.path()).mkdir(folder));

    const FileError error = run(Op::Patch, path);
    ASSERT_TRUE(error.ok()) << error.message().toStdString();
    // What must remain is the kept files, the folder and the patched file itself. The list is
    // sorted because QStringList compares in order.
    QStringList expected = kept + QStringList{kExe, folder};
    expected.sort();
    EXPECT_EQ(entriesOf(scratch.path()), expected);
}

// A run killed inside the replacement may have left the original under a
// backup name of the pattern, and nothing under its own name.
TEST(WindowsTemporaryFiles, AreAllKeptWhileTheFileIsMissing) {
    Scratch scratch;
    // By its name this file would be cleared away in the test above. Here gp3.exe itself is
    // missing, so the leftover may be the last copy of it, and it has to stay.
    const QString left = tempName(kExe, endedProcessId());
    ASSERT_TRUE(writeAll(scratch.filePath(left), kOld));
    // A save, because a patch would be refused for want of an original.
    const FileError error = run(Op::Save, scratch.filePath(kExe));
    ASSERT_TRUE(error.ok()) << error.message().toStdString();
    QStringList expected{kExe, left};
    expected.sort();
    EXPECT_EQ(entriesOf(scratch.path()), expected);
}

// As a virus scanner holds a file for a moment: the rename waits for it.
TEST(WindowsFiles, AFileHeldForAMomentAtTheRenameIsReplacedOnceItIsFree) {
    Scratch scratch;
    const QString path = scratch.filePath(kExe);
    ASSERT_TRUE(writeAll(path, kOld));
    std::optional<HeldOpen> held;
    // Lives outside the block, like held, so that the thread and the handle it refers to outlast
    // the hook that starts them.
    std::thread release;
    FileError error;
    {
        ActAt scanner(FileOp::Rename, [&] {
            held.emplace(path, GENERIC_READ, 0);
            // The file is let go after 300 ms from another thread, as this one is inside the
            // operation. A rename tried only once would fail in that time, so the success expected
            // below shows that the operation tries for longer.
            release = std::thread([&held] {
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                held->release();
            });
        });
        error = run(Op::Patch, path);
    }
    // Joined before held is looked at, since the other thread changes it.
    release.join();
    ASSERT_TRUE(held);
    EXPECT_FALSE(held->valid()) << "the scanner let the file go";
    EXPECT_TRUE(error.ok()) << error.message().toStdString();
    EXPECT_EQ(contentOf(path), kPatched);
    EXPECT_EQ(entriesOf(scratch.path()), QStringList{kExe});
}

// --- Between an import and an update ---

struct BetweenCase {
    // Here act happens after an import has succeeded and before the update starts, so the update
    // cannot rely on what the import found.
    const char* name;
    std::function<void(const QString& path, std::optional<HeldOpen>& held)> act;
    FileErrorKind kind;
    QString reasonPart;
    // False only for Removed: afterwards there may be no file at all, so the update must not
    // create one either.
    bool fileKept;
};

std::vector<BetweenCase> betweenCases() {
    using enum FileErrorKind;
    return {
        {"Removed", [](const QString& path, std::optional<HeldOpen>&) { QFile::remove(path); },
         NotFound, QStringLiteral("no such file"), false},
        {"GameStarted",
         [](const QString& path, std::optional<HeldOpen>& held) {
             // The handle shares reading, so the update can still look at the file; it is the
             // replacement that the handle prevents.
             held.emplace(path, GENERIC_READ, FILE_SHARE_READ);
         },
         NotWritable, kInUseByTheGame, true},
        {"MarkedReadOnly",
         [](const QString& path, std::optional<HeldOpen>&) {
             setAttributes(path, FILE_ATTRIBUTE_READONLY);
         },
         NotWritable, QStringLiteral("cannot be written (it is read-only); nothing was written"),
         true},
    };
}

class BetweenImportAndUpdate : public testing::TestWithParam<BetweenCase> {};

TEST_P(BetweenImportAndUpdate, TheUpdateSaysWhyAndWritesNothing) {
    const BetweenCase& c = GetParam();
    Scratch scratch;
    const QString path = scratch.filePath(kExe);
    // Kept whole, so that the file can be compared byte for byte after the refused update.
    const QByteArray image = SyntheticExe().putStoredValues(factorySet().records()).bytes();
    ASSERT_TRUE(writeAll(path, image));
    ParameterSet set = factorySet();
    ASSERT_TRUE(ImportFromExe(path, set.records()).ok());
    // Changed after the import, to give the update a value to write.
    set.chassis.m_mass = 612.5;

    std::optional<HeldOpen> held;
    c.act(path, held);
    const FileError error = UpdateExe(path, set.records());
    held.reset();

    EXPECT_EQ(error.kind, c.kind) << error.message().toStdString();
    EXPECT_TRUE(error.message().startsWith(QDir::toNativeSeparators(path) + QStringLiteral(": ")))
        << error.message().toStdString();
    EXPECT_TRUE(error.reason.endsWith(c.reasonPart)) << error.message().toStdString();
    EXPECT_EQ(contentOf(path), c.fileKept ? std::optional<QByteArray>(image) : std::nullopt);
    // This also rules out a safety copy: an update that is refused in these cases may not leave
    // one beside the file.
    EXPECT_EQ(entriesOf(scratch.path()), c.fileKept ? QStringList{kExe} : QStringList{});
}

INSTANTIATE_TEST_SUITE_P(WindowsFiles, BetweenImportAndUpdate, testing::ValuesIn(betweenCases()),
                         CaseName());

// --- What a replacement and a copy keep ---

// The user the tests run as, in the string form of a security identifier.
QString currentUserSid() {
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) {
        return {};
    }
    // The call without a buffer is expected to fail. It serves only to report the size that the
    // second call needs.
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    // Receives the TOKEN_USER structure and also the identifier its Sid pointer leads to, so it
    // has to live until the conversion to text is done.
    std::vector<char> buffer(size);
    QString sid;
    // Allocated by ConvertSidToStringSidW on success and released with LocalFree once it is copied
    // into the QString.
    LPWSTR text = nullptr;
    if (::GetTokenInformation(token, TokenUser, buffer.data(), size, &size) &&
        ::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text)) {
        sid = QString::fromWCharArray(text);
        ::LocalFree(text);
    }
    ::CloseHandle(token);
    return sid;
}

// Full access for the user and the system, none for anybody else: unlike
// the list a new file gets from its folder, which lets everybody read.
bool restrictToUser(const QString& path) {
    // D:P is a protected list, which takes over no entries from the folder; without the P the
    // folder's entries could come back. Each of the two entries allows full access (FA), the first
    // to the user's identifier and the second to the local system (SY).
    const std::wstring sddl =
        QStringLiteral("D:P(A;;FA;;;%1)(A;;FA;;;SY)").arg(currentUserSid()).toStdWString();
    return setDacl(path, sddl.c_str());
}

class Keeping : public testing::TestWithParam<Op> {};

TEST_P(Keeping, TheAccessControlListSurvivesTheReplacement) {
    Scratch scratch;
    const QString path = scratch.filePath(kExe);
    // Made in the same folder without a list of its own, it shows what a replacement would end up
    // with if it did not carry the old list over.
    const QString fresh = scratch.filePath(QStringLiteral("fresh.bin"));
    ASSERT_TRUE(writeAll(path, kOld));
    ASSERT_TRUE(writeAll(fresh, kOld));
    ASSERT_TRUE(restrictToUser(path));
    const QString before = daclOf(path);
    // Otherwise the test could not tell a kept list from a new one.
    ASSERT_NE(before, daclOf(fresh));
    // Has done its part and goes now, so that the listing at the end can expect gp3.exe alone.
    ASSERT_TRUE(QFile::remove(fresh));

    const FileError error = run(GetParam(), path);
    ASSERT_TRUE(error.ok()) << error.message().toStdString();
    EXPECT_EQ(daclOf(path), before);
    EXPECT_EQ(entriesOf(scratch.path()), QStringList{kExe});
}

// The marks given to the file and the exact marks expected once its content has been replaced.
struct AttributeCase {
    const char* name;
    DWORD before;
    DWORD after;
};

class KeepingAttributes : public testing::TestWithParam<std::tuple<Op, AttributeCase>> {};

// The archive mark is set whatever the file had: its content has changed
// since any backup.
TEST_P(KeepingAttributes, HiddenAndSystemSurviveAndArchiveIsSet) {
    const auto& [op, c] = GetParam();
    Scratch scratch;
    const QString path = scratch.filePath(kExe);
    ASSERT_TRUE(writeAll(path, kOld));
    ASSERT_TRUE(setAttributes(path, c.before));
    // Wine reports the archive mark on every file.
    constexpr DWORD kMarks = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    // Makes sure that the marks really took before the replacement is judged by them; a file
    // system that dropped them would otherwise make the final check misleading.
    ASSERT_EQ(attributesOf(path) & kMarks, c.before & kMarks);
    const FileError error = run(op, path);
    ASSERT_TRUE(error.ok()) << error.message().toStdString();
    EXPECT_EQ(attributesOf(path), c.after);
}

INSTANTIATE_TEST_SUITE_P(WindowsFiles, Keeping, testing::Values(Op::Save, Op::Patch),
                         [](const testing::TestParamInfo<Op>& info) {
                             return info.param == Op::Save ? "Save" : "Patch";
                         });

// Hidden goes in as 0x02 and comes out as 0x22, with the archive mark 0x20 added. Normal, 0x80, is
// only valid on its own, so it gives way and 0x20 alone remains. The two rows that already have
// the archive mark come back unchanged.
INSTANTIATE_TEST_SUITE_P(
    WindowsFiles, KeepingAttributes,
    testing::Combine(testing::Values(Op::Save, Op::Patch),
                     testing::Values(AttributeCase{"HiddenSystemArchive", 0x26, 0x26},
                                     AttributeCase{"Hidden", 0x02, 0x22},
                                     AttributeCase{"SystemArchive", 0x24, 0x24},
                                     AttributeCase{"Normal", 0x80, 0x20})),
    [](const testing::TestParamInfo<std::tuple<Op, AttributeCase>>& info) {
        // Two operations by four rows make eight cases, with names such as SaveHidden and
        // PatchNormal.
        return std::string(std::get<0>(info.param) == Op::Save ? "Save" : "Patch") +
               std::get<1>(info.param).name;
    });

// --- A copy under a new name ---

TEST(WindowsCopy, IsExactInContentAccessControlListAndAttributes) {
    Scratch scratch;
    const QString from = scratch.filePath(kExe);
    const QString to = safetyCopyOf(from);
    ASSERT_TRUE(writeAll(from, kOld));
    ASSERT_TRUE(restrictToUser(from));
    // The original gets the archive mark as well, so that the copy's marks can be expected to
    // equal it exactly.
    ASSERT_TRUE(setAttributes(from, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
    const FileError error = copyToNewFile(from, to);
    ASSERT_TRUE(error.ok()) << error.message().toStdString();
    EXPECT_EQ(contentOf(to), kOld);
    EXPECT_EQ(daclOf(to), daclOf(from));
    EXPECT_EQ(attributesOf(to), DWORD{FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE});
    // The original is read again too: making a copy may not disturb it, and the folder may hold
    // nothing besides the two files.
    EXPECT_EQ(contentOf(from), kOld);
    EXPECT_EQ(entriesOf(scratch.path()), (QStringList{kExe, safetyCopyOf(kExe)}));
}

TEST(WindowsCopy, KeepsTheReadOnlyMarkOfItsOriginal) {
    Scratch scratch;
    const QString from = scratch.filePath(kExe);
    const QString to = scratch.filePath(QStringLiteral("copy.exe"));
    ASSERT_TRUE(writeAll(from, kOld));
    ASSERT_TRUE(setAttributes(from, FILE_ATTRIBUTE_READONLY));
    ASSERT_TRUE(copyToNewFile(from, to).ok());
    // The original was given the read-only mark alone; the copy is a new file and carries the
    // archive mark besides.
    EXPECT_EQ(attributesOf(to), DWORD{FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE});
    EXPECT_EQ(contentOf(to), kOld);
}

TEST(WindowsCopy, CopiesAFileTheRunningGameHolds) {
    Scratch scratch;
    const QString from = scratch.filePath(kExe);
    const QString to = scratch.filePath(QStringLiteral("copy.exe"));
    ASSERT_TRUE(writeAll(from, kOld));
    // Declared after scratch and therefore destroyed before it, so the file is free again when the
    // folder is removed.
    HeldOpen game(from, GENERIC_READ, FILE_SHARE_READ);
    ASSERT_TRUE(game.valid());
    const FileError error = copyToNewFile(from, to);
    EXPECT_TRUE(error.ok()) << error.message().toStdString();
    EXPECT_EQ(contentOf(to), kOld);
}

struct RefusedCopyCase {
    // The two flags say which files are laid out before the copy is tried. A copy never
    // overwrites: with a target in place it must be refused even though the source is fine.
    const char* name;
    bool sourceThere;
    bool targetThere;
    FileErrorKind kind;
    QString messageEnd;
};

class RefusedCopy : public testing::TestWithParam<RefusedCopyCase> {};

TEST_P(RefusedCopy, LeavesEveryFileAsItWas) {
    const RefusedCopyCase& c = GetParam();
    Scratch scratch;
    const QString from = scratch.filePath(kExe);
    const QString to = scratch.filePath(QStringLiteral("copy.exe"));
    // Collects what the row puts into the folder. The folder must hold just that after the
    // refusal, so a half-made copy would show.
    QStringList entries;
    if (c.sourceThere) {
        ASSERT_TRUE(writeAll(from, kOld));
        entries << kExe;
    }
    if (c.targetThere) {
        ASSERT_TRUE(writeAll(to, kTheirs));
        entries << QStringLiteral("copy.exe");
    }
    entries.sort();
    const FileError error = copyToNewFile(from, to);
    EXPECT_EQ(error.kind, c.kind) << error.message().toStdString();
    EXPECT_TRUE(error.message().endsWith(c.messageEnd)) << error.message().toStdString();
    // An existing target keeps its own bytes, and a missing one is still missing.
    EXPECT_EQ(contentOf(to), c.targetThere ? std::optional<QByteArray>(kTheirs) : std::nullopt);
    EXPECT_EQ(entriesOf(scratch.path()), entries);
}

INSTANTIATE_TEST_SUITE_P(WindowsCopy, RefusedCopy,
                         testing::Values(
                             RefusedCopyCase{
                                 "TargetExists", true, true, FileErrorKind::NotWritable,
                                 QStringLiteral("copy.exe: already exists; it was left as it is")},
                             RefusedCopyCase{"SourceMissing", false, false, FileErrorKind::NotFound,
                                             QStringLiteral("gp3.exe: no such file")}),
                         CaseName());

// --- The safety copy, whatever the case of the letters of its name ---
//
// Windows opens gp3.exe whatever the folder calls it, so the Windows build
// named its copy after the name it opened, the Linux build after the
// folder's spelling; both builds may share the folder under Wine.

const QByteArray kOriginal = SyntheticExe(kSyntheticExeSize, 11).bytes();
// An image that already holds the edited values. It plays the exe in the rows that begin with a
// safety copy, as if an earlier update had been made.
const QByteArray kUpdated = SyntheticExe().putStoredValues(editedSet().records()).bytes();

struct CopyNameCase {
    // In each row just one of copy and made is set: copy when a safety copy is there from the
    // start, made when the update has to create it.
    const char* name;
    const char* exe;   // as the folder spells it
    const char* given; // the name the update and the restore are given
    const char* copy;  // as the build that made it named it; nullptr: none yet
    const char* made;  // the copy the update makes, when there is none
};

class SafetyCopyNames : public testing::TestWithParam<CopyNameCase> {};

TEST_P(SafetyCopyNames, AreFoundInAnyCaseAndANewOneTakesTheFoldersSpelling) {
    const CopyNameCase& c = GetParam();
    Scratch scratch;
    const QString exe = scratch.filePath(QLatin1String(c.exe));
    const QString given = scratch.filePath(QLatin1String(c.given));
    // The name the copy has at the end in either kind of row: one that was there keeps its
    // spelling, and a new one follows the folder's spelling of the exe.
    const QString copyName = QLatin1String(c.copy != nullptr ? c.copy : c.made);
    // With a copy in place, the exe is the updated image and the copy the original. Without one,
    // the exe is itself still the original, which the update has to save before it writes.
    ASSERT_TRUE(writeAll(exe, c.copy != nullptr ? kUpdated : kOriginal));
    if (c.copy != nullptr) {
        ASSERT_TRUE(writeAll(scratch.filePath(copyName), kOriginal));
    }
    QStringList both{QLatin1String(c.exe), copyName};
    both.sort();

    // Starts with a wrong value, so that the rows with an existing copy show that the update
    // clears the field and does not merely leave it alone.
    UpdateResult made{.safetyCopyMade = QStringLiteral("stale")};
    const FileError update = UpdateExe(given, editedSet().records(), {}, &made);
    ASSERT_TRUE(update.ok()) << update.message().toStdString();
    // Empty when the copy was already there. For NewCopyOfGP3EXE the update is given gp3.exe, yet
    // the path reported must end in GP3.EXE.vantrel-original.
    EXPECT_EQ(made.safetyCopyMade, c.copy != nullptr ? QString() : scratch.filePath(copyName));
    // Two names in exactly this spelling: a second copy in another case would make three entries,
    // and a renamed exe would differ.
    EXPECT_EQ(entriesOf(scratch.path()), both);
    EXPECT_EQ(contentOf(scratch.filePath(copyName)), kOriginal);

    // Restores through the same given name, so the copy has to be found again in whatever case it
    // is spelled. The copy stays in the folder afterwards.
    const FileError restore = restoreExe(given);
    ASSERT_TRUE(restore.ok()) << restore.message().toStdString();
    EXPECT_EQ(contentOf(exe), kOriginal);
    EXPECT_EQ(entriesOf(scratch.path()), both) << "a name lost its spelling";
}

INSTANTIATE_TEST_SUITE_P(
    WindowsFiles, SafetyCopyNames,
    testing::Values(
        CopyNameCase{"WindowsBuildsCopyOfGP3EXE", "GP3.EXE", "gp3.exe", "gp3.exe.vantrel-original",
                     nullptr},
        CopyNameCase{"LinuxBuildsCopyOfGP3EXE", "GP3.EXE", "gp3.exe", "GP3.EXE.vantrel-original",
                     nullptr},
        CopyNameCase{"WindowsBuildsCopyGivenAsSpelled", "GP3.EXE", "GP3.EXE",
                     "gp3.exe.vantrel-original", nullptr},
        CopyNameCase{"UpperCaseCopyOfALowerCaseName", "gp3.exe", "GP3.EXE",
                     "GP3.EXE.VANTREL-ORIGINAL", nullptr},
        CopyNameCase{"NewCopyOfGP3EXE", "GP3.EXE", "gp3.exe", nullptr, "GP3.EXE.vantrel-original"},
        CopyNameCase{"NewCopyOfGp3Exe", "Gp3.Exe", "GP3.EXE", nullptr, "Gp3.Exe.vantrel-original"}),
    CaseName());

// The Linux name of a folder under Wine; empty elsewhere.
QByteArray unixNameOf(const QString& folder) {
    using UnixName = char*(CDECL*)(LPCWSTR);
    // Through the one pointer type that converts to every function type.
    const auto unixName = reinterpret_cast<UnixName>(reinterpret_cast<void (*)()>(
        ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    // Windows' own kernel32 does not export this function, so the pointer is null there and the
    // result empty.
    char* name = unixName != nullptr ? unixName(wide(folder).c_str()) : nullptr;
    if (name == nullptr) {
        return {};
    }
    // Copied first, because the buffer comes from the process heap and is freed by the caller on
    // the next line.
    const QByteArray result(name);
    ::HeapFree(::GetProcessHeap(), 0, name);
    return result;
}

// Gives the file in folder a name in exactly this case beside one in another
// case, as a Linux program sharing the folder would: Windows' own calls find
// the other name first. Wine starts a Linux program like a Windows one.
bool renameCaseExact(const QString& folder, const QString& from, const QString& to) {
    const QByteArray unixFolder = unixNameOf(folder);
    if (unixFolder.isEmpty()) {
        return false;
    }
    std::wstring command =
        (QStringLiteral("mv \"%1/%2\" \"%1/%3\"").arg(QString::fromUtf8(unixFolder), from, to))
            .toStdWString();
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // Drive Z: is where Wine normally shows the root of the Linux file system, so this starts
    // /bin/mv. The command line repeats mv as the program's own name, followed by the two quoted
    // paths.
    if (!::CreateProcessW(L"Z:\\bin\\mv", command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                          nullptr, &startup, &process)) {
        return false;
    }
    // Wine hands out no handle of a Linux process: its work is waited for.
    for (HANDLE handle : {process.hThread, process.hProcess}) {
        if (handle != nullptr) {
            ::CloseHandle(handle);
        }
    }
    // Ten seconds at most, by a clock that does not jump when the system time is set.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Waits until the new name is listed and the old one is gone. The names are compared with
    // their case, so the copy in the other spelling does not count as the new name.
    while (!entriesOf(folder).contains(to) || entriesOf(folder).contains(from)) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

TEST(WindowsFiles, TwoCopiesInDifferentCaseWithOtherBytesAreRefused) {
    Scratch scratch;
    const QString exe = scratch.filePath(QStringLiteral("GP3.EXE"));
    const QString upper = scratch.filePath(QStringLiteral("GP3.EXE.vantrel-original"));
    const QString lower = scratch.filePath(QStringLiteral("gp3.exe.vantrel-original"));
    ASSERT_TRUE(writeAll(exe, kUpdated));
    ASSERT_TRUE(writeAll(upper, kOriginal));
    // Written under a neutral name first. Opened directly, the lower-case name could lead to the
    // upper-case copy and overwrite it.
    ASSERT_TRUE(writeAll(scratch.filePath(QStringLiteral("other")), kUpdated));
    // Three entries are the exe and both copies. Fewer mean that the folder treats the two
    // spellings as one name, so the case cannot be set up there.
    if (!renameCaseExact(scratch.path(), QStringLiteral("other"),
                         QStringLiteral("gp3.exe.vantrel-original")) ||
        entriesOf(scratch.path()).size() != 3) {
        GTEST_SKIP() << "no Linux program to name the second copy, or a folder that holds one "
                        "name of the two";
    }
    // The refusal may not depend on how the caller spells the exe, so both spellings are tried.
    for (const QString& given : {exe, scratch.filePath(QStringLiteral("gp3.exe"))}) {
        SCOPED_TRACE(given.toStdString());
        // Both calls have run before the first check, since the list is built first. Each refusal
        // has to name both copies by their full paths, as neither spelling alone says which two
        // files disagree.
        for (const FileError& error :
             {UpdateExe(given, factorySet().records()), restoreExe(given)}) {
            EXPECT_EQ(error.kind, FileErrorKind::NotWritable) << error.message().toStdString();
            EXPECT_TRUE(error.reason.contains(QDir::toNativeSeparators(upper)))
                << error.reason.toStdString();
            EXPECT_TRUE(error.reason.contains(QDir::toNativeSeparators(lower)))
                << error.reason.toStdString();
        }
    }
    EXPECT_EQ(contentOf(exe), kUpdated);
    EXPECT_EQ(contentOf(upper), kOriginal);
    EXPECT_EQ(entriesOf(scratch.path()).size(), 3);
}

// Held by another program, the copy may still be the true one: the way on
// is to close that program, never to move the copy away.
TEST(WindowsFiles, ACopyHeldByAnotherProgramIsToBeLetGo) {
    Scratch scratch;
    const QString exe = scratch.filePath(kExe);
    ASSERT_TRUE(writeAll(exe, kUpdated));
    ASSERT_TRUE(writeAll(safetyCopyOf(exe), kOriginal));
    // With nothing shared, the copy cannot even be read, so neither the update nor the restore can
    // find out whether it is the true one.
    HeldOpen other(safetyCopyOf(exe), GENERIC_READ, 0);
    ASSERT_TRUE(other.valid());
    for (const FileError& error : {UpdateExe(exe, factorySet().records()), restoreExe(exe)}) {
        EXPECT_TRUE(error.reason.startsWith(QStringLiteral("its safety copy ") +
                                            QDir::toNativeSeparators(safetyCopyOf(exe))))
            << error.message().toStdString();
        EXPECT_TRUE(error.reason.contains(QStringLiteral("is in use by another program")))
            << error.reason.toStdString();
        EXPECT_TRUE(error.reason.contains(QStringLiteral("close the program that holds it")))
            << error.reason.toStdString();
        EXPECT_FALSE(error.reason.contains(QStringLiteral("away"))) << error.reason.toStdString();
    }
    // Let go before the content checks, because contentOf could not read the copy while it is held
    // without sharing.
    other.release();
    EXPECT_EQ(contentOf(exe), kUpdated);
    EXPECT_EQ(contentOf(safetyCopyOf(exe)), kOriginal);
}

} // namespace
} // namespace vantrel::test
