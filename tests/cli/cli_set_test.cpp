// set, the safety copy, restore and the dry runs: the bytes each writes at
// the literal offsets, what each refuses, and what a dry run leaves alone.
#include "cli_support.h"

#include "gamefile/gameexe.h"
#include "physfile/physfile.h"
#include "support/case_name.h"
#include "support/nth_fault.h"

#include <QFile>
#include <QtEndian>

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

namespace vantrel::test {
namespace {

using test::PrintTo;

// One row drives two tests: the same assignments go to a gp3.exe and to a physics file, both first
// written from start. The offsets and bits differ between the two formats, while the change lines
// are the same for both, so changes is stored once and the executable's test puts the safety copy
// line in front of it.
struct SetCase {
    const char* name;
    QStringList assignments;
    // Each entry is a byte offset and the raw 64 bits expected there, so a result that is off by
    // one rounding step fails although it would print the same.
    DoubleBits exeDoubles; // at literal offsets of gp3.exe
    Int32s exeInts;
    DoubleBits physicsDoubles; // at literal offsets of a physics file
    Int32s physicsInts;
    // The lines follow the program's own order of values, not that of the assignments:
    // humanRacePower given before mechanicalGrip is still reported after it.
    QStringList changes;               // the lines set prints, for both
    ParameterSet start = factorySet(); // what both files hold before
};

class SetTest : public CliTest, public ::testing::WithParamInterface<SetCase> {};

// The bytes are read before the run because they serve twice afterwards: the written file must
// keep their length, and the safety copy must equal them exactly.
TEST_P(SetTest, WritesTheValuesIntoAGameExecutable) {
    const SetCase& c = GetParam();
    const QString exe = writeExe(QStringLiteral("gp3.exe"), c.start);
    const QByteArray original = readAll(exe);
    const CliRun run = runCli(QStringList{QStringLiteral("set"), exe} + c.assignments);
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.err.isEmpty());
    // The safety copy line comes first, ahead of every change line; a copy reported after the
    // changes would fail here.
    EXPECT_EQ(run.outLines(), QStringList{safetyCopyMadeLine(exe)} + c.changes);
    const QByteArray written = readAll(exe);
    expectValuesAt(written, c.exeDoubles, c.exeInts);
    EXPECT_EQ(written.size(), original.size());
    EXPECT_EQ(readAll(safetyCopyOf(exe)), original);
}

// Unlike the executable's test, this one expects the change lines alone and no safety copy beside
// the file.
TEST_P(SetTest, WritesTheValuesIntoAPhysicsFile) {
    const SetCase& c = GetParam();
    const QString file = writePhysics(QStringLiteral("car.qvp"), c.start);
    const CliRun run = runCli(QStringList{QStringLiteral("set"), file} + c.assignments);
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.err.isEmpty());
    EXPECT_EQ(run.outLines(), c.changes);
    const QByteArray written = readAll(file);
    // The length is asserted, not just expected, so that the offsets looked up next are known to
    // lie inside the file; the highest one used, 164, needs 172 bytes.
    ASSERT_EQ(written.size(), 188);
    expectValuesAt(written, c.physicsDoubles, c.physicsInts);
    EXPECT_FALSE(QFile::exists(safetyCopyOf(file)));
}

// The update's order of operations, computed here on their own.
const double kRearOf333 = 100 - 33.3;
// The front weight is taken back from the rounded rear one instead of being written as 33.3.
// Doubles near 66.7 are spaced twice as far apart as those near 33.3, so the first subtraction can
// drop the lowest bit, and the file must hold what is left after that.
const double kFrontOf333 = 100 - kRearOf333;
// The last case expects exactly this pair in both files after frontWeight=55.5, with no change
// line for either weight.
const double kRearOffTheExesScale = 100 - kFrontOffTheExesScale;

// The executable holds each weight as a share of 25: 40 percent is 40 / 100 * 25 = 10, and 60
// percent is 15. It holds Max RPM three times, two of them scaled from the factory's 16600: 17000
// also gives 17000 * 16800 / 16600, about 17204.8, and 17000 * 17000 / 16600, about 17409.6. Of
// the physics file only one place is checked for each value. Blanks, a plus sign and an exponent
// in the text are accepted, so "+6.5e0" is 6.5.
INSTANTIATE_TEST_SUITE_P(
    Cli, SetTest,
    ::testing::Values(
        SetCase{"MassAndItsSecondCopy",
                {"mass=610"},
                {{1241720, 0x4083100000000000u}, {1241736, 0x4083100000000000u}},
                {},
                {{4, 0x4083100000000000u}},
                {},
                {"mass: 605 -> 610"}},
        SetCase{"MaxRpmAndItsScaledCopies",
                {"maxRpm=17000"},
                {{1241544, 0x40D09A0000000000u},
                 {1241536, bitsOf(17000.0 * 16800 / 16600)},
                 {1241528, bitsOf(17000.0 * 17000 / 16600)}},
                {},
                {{100, 0x40D09A0000000000u}},
                {},
                {"maxRpm: 16600 -> 17000"}},
        SetCase{
            "FrontWeightWithTheWeightRule",
            {"frontWeight=33.3"},
            {{1241592, bitsOf(kFrontOf333 / 100 * 25)}, {1241584, bitsOf(kRearOf333 / 100 * 25)}},
            {},
            {{156, bitsOf(kFrontOf333)}, {164, bitsOf(kRearOf333)}},
            {},
            {"frontWeight: 46 -> 33.3", "rearWeight: 54 -> 66.7"}},
        SetCase{"RearWeightAloneSetsTheFront",
                {"rearWeight=60"},
                {{1241592, 0x4024000000000000u}, {1241584, 0x402E000000000000u}}, // 10, 15
                {},
                {{156, 0x4044000000000000u}, {164, 0x404E000000000000u}}, // 40, 60
                {},
                {"frontWeight: 46 -> 40", "rearWeight: 54 -> 60"}},
        SetCase{"WeightPairThatAddsUpTo100",
                {"frontWeight=40", "rearWeight=60"},
                {{1241592, 0x4024000000000000u}, {1241584, 0x402E000000000000u}}, // 10, 15
                {},
                {{156, 0x4044000000000000u}, {164, 0x404E000000000000u}}, // 40, 60
                {},
                {"frontWeight: 46 -> 40", "rearWeight: 54 -> 60"}},
        SetCase{"TextAsThePagesTakeIt",
                {"humanRacePower= 812\t", "mechanicalGrip=-5000", "finalDrive=+6.5e0"},
                {{1241576, 0x401A000000000000u}}, // 6.5
                {{229163, 812}, {1249664, -5000}},
                {{92, 0x401A000000000000u}},
                {{12, 812}, {20, -5000}},
                {"mechanicalGrip: -524288 -> -5000", "humanRacePower: 800 -> 812",
                 "finalDrive: 5.848739496 -> 6.5"}},
        SetCase{"AFrontWeightTheExeCannotHoldBitForBit",
                {"frontWeight=55.5", "mass=610"},
                {{1241592, bitsOf(kFrontOffTheExesScale / 100 * 25)},
                 {1241584, bitsOf(kRearOffTheExesScale / 100 * 25)},
                 {1241720, 0x4083100000000000u}},
                {},
                {{156, bitsOf(kFrontOffTheExesScale)},
                 {164, bitsOf(kRearOffTheExesScale)},
                 {4, 0x4083100000000000u}},
                {},
                {"mass: 605 -> 610"},
                offTheExesScale(605)}),
    CaseName());

// Records every file operation of a run, and before the one numbered actAt
// (from 1) acts as another program would.
class ActBeforeOperation : public FaultInjector {
public:
    // With actAt 0 the object only records, since the count is already 1 when it is first
    // compared; act may then be null.
    ActBeforeOperation(std::size_t actAt, std::function<void()> act)
        : m_actAt(actAt)
        , m_act(std::move(act)) {
        // The injector is one setting for the whole process, so the run to be watched must be made
        // with runInProcess while this object lives.
        setFaultInjector(this);
    }
    // This clears whatever injector is set, so two of these must not overlap: the first has to be
    // gone before the next is constructed.
    ~ActBeforeOperation() override { setFaultInjector(nullptr); }
    // A copy would not be the registered object, yet its destructor would end the registration of
    // the one that is.
    ActBeforeOperation(const ActBeforeOperation&) = delete;
    ActBeforeOperation& operator=(const ActBeforeOperation&) = delete;

    // Called ahead of each file operation, which makes it a hook for timing as well as for faults:
    // what act does is complete before the operation it was called for begins.
    bool shouldFail(FileOp op, const QString&) override {
        // The operation is recorded before the comparison, so the first one has number 1.
        m_ops.push_back(op);
        if (m_ops.size() == m_actAt && m_act) {
            // The action is moved out of m_act before it is called, so it cannot run a second
            // time, not even if it leads back into this method.
            std::exchange(m_act, nullptr)();
        }
        // No operation is made to fail; the run sees only what act changed on the disk.
        return false;
    }
    // The reference lasts no longer than this object, so a caller that needs the list after the
    // object's scope has to copy it.
    const std::vector<FileOp>& ops() const { return m_ops; }

private:
    std::size_t m_actAt;
    std::function<void()> m_act;
    std::vector<FileOp> m_ops;
};

// The update's first open of gp3.exe: the replacement opens it, reads the
// signature, opens it for writing, opens its temporary file and gives that
// its owner, so it is the open before the reads before the last two opens
// before the first owner step.
std::size_t updatesFirstOpen(const std::vector<FileOp>& ops) {
    // Worked through with the first owner step at index 9: index 8 is the temporary file's open, 7
    // the open for writing and 6 the last read. With reads at 5 and 6, the loop stops on the open
    // at index 4 and the result is 5. At least four operations must come before the owner step:
    // two opens, one read and the first open.
    auto at = std::find(ops.begin(), ops.end(), FileOp::Owner);
    EXPECT_GE(at - ops.begin(), 4);
    at -= 3;
    // The signature may take any number of reads, so they are skipped by kind and not by count.
    while (*at == FileOp::Read) {
        --at;
    }
    EXPECT_EQ(*at, FileOp::Open);
    // ActBeforeOperation counts from 1, so the index is raised by one.
    return static_cast<std::size_t>(at - ops.begin()) + 1;
}

// The save's first open of the physics file: set reads the file, makes the
// save's checks dry (open, temporary file, owner), then saves (open,
// temporary file, owner, write), so it is the open two before the last
// owner step.
std::size_t savesFirstOpen(const std::vector<FileOp>& ops) {
    // The search runs from the end because the dry checks contain an owner step too; the first one
    // found from the front would place the change before those checks and not before the save.
    const auto last = std::find(ops.rbegin(), ops.rend(), FileOp::Owner);
    EXPECT_NE(last, ops.rend());
    // The distance from the last owner step to rend is its index plus one, so taking off 3 gives
    // the index two before it. With that step at index 9 the distance is 10, the open is at index
    // 7 and the result is 8.
    const std::size_t at = static_cast<std::size_t>(ops.rend() - last) - 3;
    EXPECT_EQ(ops[at], FileOp::Open);
    return at + 1;
}

// A target of set, where it keeps Mass, and where in set's file operations
// its write begins.
struct ChangedTargetCase {
    const char* name;
    const char* extension;
    // Writes a factory target under the given name in the test's folder and returns its path. It
    // takes the fixture as a parameter because the cases are built before any fixture exists.
    std::function<QString(const CliTest&, const QString& name)> write;
    // The other program has to write at each of these, so that the executable's two copies of Mass
    // agree and the refusal cannot come from a mismatch between them.
    std::vector<qint64> massOffsets;
    // Turns the operations recorded in a clean run into the number, from 1, of the one to act
    // before. It must belong to the same kind of target as write, since the two kinds open their
    // files in a different order.
    std::size_t (*writesFirstOpen)(const std::vector<FileOp>& ops);
};

class SetOfAChangedTarget : public CliTest,
                            public ::testing::WithParamInterface<ChangedTargetCase> {};

// Another program writes Mass in place (at every offset the target keeps it)
// after set has read the values and before its write opens the file: the
// change is refused, never undone (without the read's stamp, Mass went back
// to 605 and set exited 0 naming only Max RPM).
TEST_P(SetOfAChangedTarget, RefusesAChangeMadeAfterItReadTheValues) {
    // The test runs set twice. A clean run on one target records the order of its file operations;
    // from that the moment of the write is worked out, and a second run on an equal target is
    // disturbed at that moment. This holds because both runs start from the same contents and
    // arguments and so make the same operations up to that point.
    const ChangedTargetCase& c = GetParam();
    const QString extension = QLatin1String(c.extension);
    // The empty second element is the place for the target's path, which each of the two runs
    // fills in on its own copy of the list.
    const QStringList arguments{QStringLiteral("set"), QString(), QStringLiteral("maxRpm=17000")};
    std::vector<FileOp> ops;
    {
        QStringList clean = arguments;
        clean[1] = c.write(*this, QStringLiteral("clean") + extension);
        ActBeforeOperation record(0, nullptr);
        ASSERT_EQ(runInProcess(clean).exitCode, 0);
        // The list is copied out because the recorder ends with this block, and it has to end here
        // so that the next injector can be registered.
        ops = record.ops();
    }
    // The clean target already holds maxRpm 17000, so a second run on it would change nothing; a
    // new file under another name gives the factory state again.
    const QString target = c.write(*this, QStringLiteral("raced") + extension);
    QStringList raced = arguments;
    raced[1] = target;
    char mass[8];
    // 580 differs from the factory's 605, so the final comparison can tell the other program's
    // value from one that set put back.
    qToLittleEndian(580.0, mass);
    CliRun run;
    {
        // The action runs in the middle of runInProcess below, after set has read the values. It
        // captures by reference, which is sound because the target, the bytes and the case all
        // outlive the run.
        ActBeforeOperation other(c.writesFirstOpen(ops), [&] {
            QFile file(target);
            // A failed ASSERT leaves only this lambda: the test is marked as failed, but the run
            // of set goes on.
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            for (const qint64 offset : c.massOffsets) {
                ASSERT_TRUE(file.seek(offset));
                ASSERT_EQ(file.write(mass, 8), 8);
            }
        });
        run = runInProcess(raced);
    }
    EXPECT_EQ(run.exitCode, 2) << run.out.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("another program changed it")))
        << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("nothing was written")));
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // One copy is enough for this check: the action wrote the same eight bytes at each offset.
    ASSERT_TRUE(file.seek(c.massOffsets.front()));
    EXPECT_EQ(file.read(8), QByteArray(mass, 8)) << "the other program's Mass was undone";
}

INSTANTIATE_TEST_SUITE_P(
    Cli, SetOfAChangedTarget,
    ::testing::Values(ChangedTargetCase{"GameExe",
                                        ".exe",
                                        [](const CliTest& t, const QString& name) {
                                            return t.writeExe(name, factorySet());
                                        },
                                        {1241720, 1241736},
                                        updatesFirstOpen},
                      ChangedTargetCase{"PhysicsFile",
                                        ".qvp",
                                        [](const CliTest& t, const QString& name) {
                                            return t.writePhysics(name, factorySet());
                                        },
                                        {4},
                                        savesFirstOpen}),
    CaseName());

// A set that changes no value leaves the file as it was: not rewritten (the
// same file, its times as they were) and, for gp3.exe, no safety copy made
// for nothing; a dry run of it says the same.
TEST_F(CliTest, SetThatChangesNothingLeavesTheFileAsItWas) {
    // Each target is a function and not a path, because the file is written afresh for every round
    // of the inner loop.
    const std::pair<const char*, std::function<QString()>> targets[] = {
        {"gp3.exe", [this] { return writeExe(QStringLiteral("gp3.exe"), factorySet()); }},
        {"physics file", [this] { return writePhysics(QStringLiteral("car.qvp"), factorySet()); }},
    };
    for (const auto& [what, write] : targets) {
        for (const bool dryRun : {false, true}) {
            SCOPED_TRACE(std::string(what) + (dryRun ? ", dry run" : ""));
            const QString file = write();
            const FileStamp before = readFile(file, 0).stamp;
            const auto filesBefore = snapshot(m_dir.path());
            // Both values are the factory's own. The front weight also brings the weight rule into
            // play: 46 gives a rear weight of 54, which the file holds as well, so the derived
            // value must not count as a change either.
            QStringList arguments{QStringLiteral("set"), file, QStringLiteral("mass=605"),
                                  QStringLiteral("frontWeight=46")};
            if (dryRun) {
                arguments << QStringLiteral("--dry-run");
            }
            const CliRun run = runCli(arguments);
            EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
            EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();
            // The line that nothing changed is printed in both rounds; a dry run adds its closing
            // line after it.
            QStringList lines{nothingChangedLine(file)};
            if (dryRun) {
                lines << QStringLiteral("dry run: nothing was written");
            }
            EXPECT_EQ(run.outLines(), lines);
            // Equal contents would not be proof enough, since a replacement holding the same bytes
            // is a new file; the stamp taken before the run tells the two apart.
            EXPECT_TRUE(readFile(file, 0).stamp.sameFileUnchanged(before));
            EXPECT_EQ(snapshot(m_dir.path()), filesBefore);
            EXPECT_FALSE(QFile::exists(safetyCopyOf(file)));
            // Removed so that the next round does not start from this file.
            ASSERT_TRUE(QFile::remove(file));
        }
    }
}

// A dry run relies on a safety copy that is there without syncing it or
// its folder: it writes nothing to the disk at all.
TEST_F(CliTest, DryRunSyncsNothing) {
    const QString exe = writeExe(QStringLiteral("gp3.exe"), factorySet());
    // A real set comes first, to make the safety copy that the dry run then finds in place.
    ASSERT_EQ(runCli({QStringLiteral("set"), exe, QStringLiteral("mass=610")}).exitCode, 0);
    ASSERT_TRUE(QFile::exists(safetyCopyOf(exe)));
    // Constructed only after that real run, so that the list holds the operations of the dry run
    // alone.
    const ActBeforeOperation record(0, nullptr);
    ASSERT_EQ(runInProcess({QStringLiteral("set"), exe, QStringLiteral("mass=620"), "--dry-run"})
                  .exitCode,
              0);
    const std::vector<FileOp>& ops = record.ops();
    // Syncing a file and syncing its folder are separate operations, so each is counted on its
    // own.
    EXPECT_EQ(std::count(ops.begin(), ops.end(), FileOp::Sync), 0);
    EXPECT_EQ(std::count(ops.begin(), ops.end(), FileOp::SyncFolder), 0);
}

// Three writes in a row, two by set and one by apply, must leave the copy with the bytes from
// before the first. Comparing against the state after the second run would miss a copy that was
// replaced there.
TEST_F(CliTest, TheSafetyCopyIsMadeOnceAndNeverOverwritten) {
    const QString exe = writeExe(QStringLiteral("gp3.exe"), factorySet());
    const QByteArray original = readAll(exe);
    ASSERT_EQ(runCli({QStringLiteral("set"), exe, QStringLiteral("mass=610")}).exitCode, 0);
    const auto afterFirst = snapshot(m_dir.path());

    const CliRun second = runCli({QStringLiteral("set"), exe, QStringLiteral("mass=620")});
    ASSERT_EQ(second.exitCode, 0) << second.err.toStdString();
    // The whole output is compared, so a second safety copy line, which the first set does print,
    // would fail here.
    EXPECT_EQ(second.outLines(), QStringList{QStringLiteral("mass: 610 -> 620")});
    const QString in = writePhysics(QStringLiteral("in.qvp"), tunedSet());
    const CliRun third = runCli({QStringLiteral("apply"), in, exe});
    ASSERT_EQ(third.exitCode, 0) << third.err.toStdString();
    EXPECT_FALSE(third.out.contains(QStringLiteral("safety copy"))) << third.out.toStdString();

    // The snapshot is keyed by names within the folder, so the key is formed from the bare file
    // name and not from the full path. Only this entry is compared, since gp3.exe has changed and
    // in.qvp is new.
    const QString copy = safetyCopyOf(QStringLiteral("gp3.exe"));
    EXPECT_EQ(snapshot(m_dir.path())[copy], afterFirst.at(copy));
    EXPECT_EQ(readAll(safetyCopyOf(exe)), original);
}

TEST_F(CliTest, RestorePutsTheCopyBackAndSaysWhatItDid) {
    const QString exe = writeExe(QStringLiteral("gp3.exe"), factorySet());
    const QByteArray original = readAll(exe);
    ASSERT_EQ(runCli({QStringLiteral("set"), exe, QStringLiteral("mass=610"),
                      QStringLiteral("maxRpm=17000")})
                  .exitCode,
              0);
    const QString restored =
        QStringLiteral("restored %1 from %2").arg(nativePath(exe), nativePath(safetyCopyOf(exe)));

    const CliRun run = runCli({QStringLiteral("restore"), exe});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.err.isEmpty());
    // The values go from what the executable holds to what the copy holds, the reverse of the set
    // before, and the line naming both files closes the list.
    EXPECT_EQ(run.outLines(),
              QStringList({"mass: 610 -> 605", "maxRpm: 17000 -> 16600", restored}));
    EXPECT_EQ(readAll(exe), original);
    EXPECT_EQ(readAll(safetyCopyOf(exe)), original); // kept for the next time

    // An executable gone altogether comes back too; every value was absent.
    ASSERT_TRUE(QFile::remove(exe));
    const CliRun again = runCli({QStringLiteral("restore"), exe});
    ASSERT_EQ(again.exitCode, 0) << again.err.toStdString();
    // One line for each of the 26 values and one for the restore itself: with no executable to
    // compare with, even values equal to the factory's are reported.
    EXPECT_EQ(again.outLines().size(), 27);
    EXPECT_EQ(again.outLines().front(), QStringLiteral("downforceCoef: absent -> 44369"));
    EXPECT_EQ(again.outLines().back(), restored);
    EXPECT_EQ(readAll(exe), original);
}

// A game copied from Windows: the editor's update of GP3.EXE made
// GP3.EXE.vantrel-original, and restore gp3.exe finds both, also when
// GP3.EXE itself is gone.
TEST_F(CliTest, RestoreFindsTheGamesNamesInAnyCase) {
#ifdef Q_OS_WIN
    GTEST_SKIP() << "Windows' names are case-blind already";
#endif
    const QString exe = writeExe(QStringLiteral("GP3.EXE"), factorySet());
    const QByteArray original = readAll(exe);
    ASSERT_EQ(runCli({QStringLiteral("set"), exe, QStringLiteral("mass=610")}).exitCode, 0);
    ASSERT_TRUE(QFile::exists(path(QStringLiteral("GP3.EXE.vantrel-original"))));
    // The line must name the files as they are called on the disk, in capitals, although the
    // command is given gp3.exe.
    const QString restored =
        QStringLiteral("restored %1 from %2").arg(nativePath(exe), nativePath(safetyCopyOf(exe)));
    // In the second round only the safety copy is left, so the executable's spelling has to be
    // found from the copy's name.
    for (const bool exeGone : {false, true}) {
        if (exeGone) {
            ASSERT_TRUE(QFile::remove(exe));
        }
        const CliRun run = runCli({QStringLiteral("restore"), path(QStringLiteral("gp3.exe"))});
        ASSERT_EQ(run.exitCode, 0) << exeGone << run.err.toStdString();
        // Only the last line is compared, because the lines before it differ: the first round
        // reports mass alone, the second has no executable to compare with.
        EXPECT_EQ(run.outLines().back(), restored);
        EXPECT_EQ(readAll(exe), original);
        // Writing to the name as typed would leave a second file beside GP3.EXE, which this rules
        // out.
        EXPECT_FALSE(QFile::exists(path(QStringLiteral("gp3.exe"))));
    }
}

// ---- dry runs ----

struct DryRunCase {
    const char* name;
    // Writes the files, gives the arguments (without --dry-run) and the
    // lines the dry run prints.
    std::function<std::pair<QStringList, QStringList>(const CliTest&)> prepare;
};

class DryRunTest : public CliTest, public ::testing::WithParamInterface<DryRunCase> {};

TEST_P(DryRunTest, PrintsWhatWouldChangeAndLeavesEveryFileAsItWas) {
    // The files are prepared before the snapshot is taken, so that what the setup itself writes,
    // including a real set in some cases, is not counted against the dry run.
    const auto [arguments, lines] = GetParam().prepare(*this);
    const auto before = snapshot(m_dir.path());
    const CliRun run = runCli(arguments + QStringList{QStringLiteral("--dry-run")});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.err.isEmpty());
    EXPECT_EQ(run.outLines(), lines);
    EXPECT_EQ(snapshot(m_dir.path()), before); // bytes and times; no file more
}

// Expected only where the executable has no copy yet; the case with a safety copy and the restore
// leave this line out.
QString wouldMakeLine(const QString& exe) {
    return QStringLiteral("would make the safety copy %1").arg(nativePath(safetyCopyOf(exe)));
}

const QString kNothingWritten = QStringLiteral("dry run: nothing was written");

// Differs from the factory values in mass alone, so applying it to a factory executable gives a
// single change line.
ParameterSet heavierSet() {
    return factoryWith([](ParameterSet& s) { s.chassis.m_mass = 610; });
}

// The lambdas run inside the test and not when the cases are listed, so the files go to the folder
// of the test that is running. The cases for a physics file expect no line about a safety copy.
INSTANTIATE_TEST_SUITE_P(
    Cli, DryRunTest,
    ::testing::Values(
        DryRunCase{"ApplyPhysicsFile",
                   [](const CliTest& t) {
                       const QString exe = t.writeExe(QStringLiteral("gp3.exe"), factorySet());
                       const QString in = t.writePhysics(QStringLiteral("in.qvp"), heavierSet());
                       return std::pair{
                           QStringList{QStringLiteral("apply"), in, exe},
                           QStringList{wouldMakeLine(exe), "mass: 605 -> 610", kNothingWritten}};
                   }},
        DryRunCase{"ApplyPack",
                   [](const CliTest& t) {
                       const QString exe = t.writeExe(QStringLiteral("gp3.exe"), factorySet());
                       const QString in = t.path(QStringLiteral("in.json"));
                       // The pack names one value; the others are expected to stay without a line.
                       EXPECT_TRUE(writeAll(in, "{\"maxRpm\": 17000.0}"));
                       return std::pair{QStringList{QStringLiteral("apply"), in, exe},
                                        QStringList{wouldMakeLine(exe), "maxRpm: 16600 -> 17000",
                                                    kNothingWritten}};
                   }},
        DryRunCase{"SetGameExe",
                   [](const CliTest& t) {
                       const QString exe = t.writeExe(QStringLiteral("gp3.exe"), factorySet());
                       return std::pair{
                           QStringList{QStringLiteral("set"), exe, QStringLiteral("mass=610")},
                           QStringList{wouldMakeLine(exe), "mass: 605 -> 610", kNothingWritten}};
                   }},
        DryRunCase{
            "SetGameExeWithASafetyCopy",
            [](const CliTest& t) {
                const QString exe = t.writeExe(QStringLiteral("gp3.exe"), factorySet());
                // This set is real: it makes the copy and leaves mass at 610, which is why the dry
                // run reports 610 -> 620 and not 605 -> 620.
                EXPECT_EQ(runCli({QStringLiteral("set"), exe, QStringLiteral("mass=610")}).exitCode,
                          0);
                return std::pair{
                    QStringList{QStringLiteral("set"), exe, QStringLiteral("mass=620")},
                    QStringList{"mass: 610 -> 620", kNothingWritten}};
            }},
        DryRunCase{"SetAFrontWeightTheExeCannotHoldBitForBit",
                   [](const CliTest& t) {
                       // Asking for 55.5 must not show as a change of weight here either, so mass
                       // is the only value listed.
                       const QString exe =
                           t.writeExe(QStringLiteral("gp3.exe"), offTheExesScale(605));
                       return std::pair{
                           QStringList{QStringLiteral("set"), exe,
                                       QStringLiteral("frontWeight=55.5"),
                                       QStringLiteral("mass=610")},
                           QStringList{wouldMakeLine(exe), "mass: 605 -> 610", kNothingWritten}};
                   }},
        DryRunCase{"SetPhysicsFile",
                   [](const CliTest& t) {
                       const QString file = t.writePhysics(QStringLiteral("car.qvp"), factorySet());
                       return std::pair{QStringList{QStringLiteral("set"), file,
                                                    QStringLiteral("rearWeight=60")},
                                        QStringList{"frontWeight: 46 -> 40", "rearWeight: 54 -> 60",
                                                    kNothingWritten}};
                   }},
        DryRunCase{
            "Restore",
            [](const CliTest& t) {
                const QString exe = t.writeExe(QStringLiteral("gp3.exe"), factorySet());
                // The restore needs a safety copy to read and a value that differs from it; this
                // one real set provides both.
                EXPECT_EQ(runCli({QStringLiteral("set"), exe, QStringLiteral("mass=610")}).exitCode,
                          0);
                return std::pair{
                    QStringList{QStringLiteral("restore"), exe},
                    QStringList{"mass: 610 -> 605",
                                QStringLiteral("would restore %1 from %2")
                                    .arg(nativePath(exe), nativePath(safetyCopyOf(exe))),
                                kNothingWritten}};
            }}),
    CaseName());

// ---- refusals ----

// Each case runs as it is set up (its arguments without --dry-run), then
// with --dry-run.
class SetRefusalTest : public CliTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(SetRefusalTest, NamesTheKeyAndWritesNothingDryRunOrNot) {
    const RefusalCase& c = GetParam();
    const Refusal refusal = c.setup(*this);
    // A setup returns no arguments when the system refuses something it needs, as the symbolic
    // link case does; the test is then skipped and not failed.
    if (refusal.arguments.isEmpty()) {
        GTEST_SKIP() << "this system cannot set the case up";
    }
    // One snapshot serves both rounds, because the refused real run must already leave the folder
    // as it was.
    const auto before = snapshot(m_dir.path());
    for (const bool dryRun : {false, true}) {
        const QStringList arguments =
            refusal.arguments + (dryRun ? QStringList{"--dry-run"} : QStringList{});
        const CliRun run =
            c.needsPermissionBits ? runCliAsActingUser(arguments) : runCli(arguments);
        expectRefusal(run, refusal.namedFile, c.reason);
        EXPECT_EQ(snapshot(m_dir.path()), before);
    }
}

// set on a factory gp3.exe (or, with a name ending in .qvp, a physics file).
std::function<Refusal(const CliTest&)> setting(QStringList assignments,
                                               const char* target = "gp3.exe") {
    // The captures are by value because the returned function is stored in the table of cases and
    // called long after setting has returned; target points to a string literal, which lasts as
    // long as the program.
    return [assignments, target](const CliTest& t) {
        const QString name = QString::fromLatin1(target);
        // The ending of the name decides which kind of file is written, so the name and the
        // contents agree.
        const QString file = name.endsWith(QLatin1String(".qvp"))
                                 ? t.writePhysics(name, factorySet())
                                 : t.writeExe(name, factorySet());
        return Refusal{QStringList{QStringLiteral("set"), file} + assignments, file};
    };
}

// A factory gp3.exe whose first bytes are not the executable signature.
SyntheticExe withoutSignature() {
    // Stored with the low byte first, the number becomes the bytes 4C 5A 90 00; an executable
    // starts with 4D 5A, "MZ", so a single byte is wrong. The rest is a factory gp3.exe, which
    // leaves the signature as the ground for refusal.
    return exeHolding(factorySet()).putInt32(0, 0x00905A4C); // "LZ\x90\0"
}

// Several cases sit just past a limit: -2147483649 is one below the smallest 32-bit integer,
// 20000.5 half above the top of Max RPM, and 54 + 46.5 gives 100.5. A key that is close to a real
// one, or differs only in case, is refused with a suggestion and not corrected; a key far from all
// of them gets a pointer to the list.
INSTANTIATE_TEST_SUITE_P(
    Cli, SetRefusalTest,
    ::testing::Values(
        RefusalCase{"NotKeyValue", setting({"mass"}), {"'mass' is not KEY=VALUE"}},
        RefusalCase{"NoKey", setting({"=605"}), {"'=605' is not KEY=VALUE"}},
        RefusalCase{"UnknownKey",
                    setting({"massa=605"}),
                    {"'massa' is no key of a value; did you mean mass?"}},
        RefusalCase{"KeyFarFromEveryKey",
                    setting({"wingAngle=3"}),
                    {"'wingAngle' is no key of a value (show --help lists them)"}},
        RefusalCase{"KeyInAnotherCase",
                    setting({"maxrpm=16000"}),
                    {"'maxrpm' is no key of a value; did you mean maxRpm?"}},
        RefusalCase{
            "DerivedKey",
            setting({"easyGrip=2000"}),
            {"'easyGrip' is a derived value (computed from Front Tires: Lateral Grip), never "
             "written"}},
        RefusalCase{"GivenTwice",
                    setting({"mass=605", "maxRpm=17000", "mass=610"}),
                    {"'mass' is given twice"}},
        RefusalCase{
            "WeightPairThatDoesNotAddUpTo100",
            setting({"frontWeight=40", "rearWeight=70"}),
            {"frontWeight=40 and rearWeight=70 add up to 110, not 100", "nothing was written"}},
        RefusalCase{"WeightPairThatDoesNotAddUpTo100InAPhysicsFile",
                    setting({"rearWeight=54", "frontWeight=46.5"}, "car.qvp"),
                    {"frontWeight=46.5 and rearWeight=54 add up to 100.5, not 100"}},
        RefusalCase{"NotANumber",
                    setting({"mass=6o5"}),
                    {"mass=6o5: '6o5' is not a number", "nothing was written"}},
        RefusalCase{"DecimalComma", setting({"mass=605,5"}), {"'605,5' is not a number"}},
        RefusalCase{"EmptyValue", setting({"mass="}), {"'' is not a number"}},
        RefusalCase{"NaNText", setting({"mass=nan"}), {"'nan' is not a number"}},
        RefusalCase{"FractionForAnInteger",
                    setting({"humanRacePower=812.5"}),
                    {"'812.5' is not an integer"}},
        RefusalCase{"BeyondInt32",
                    setting({"mechanicalGrip=-2147483649"}),
                    {"'-2147483649' is not an integer"}},
        RefusalCase{"OutOfRange",
                    setting({"maxRpm=20000.5"}),
                    {"Max RPM (maxRpm) is 20000.5, outside its range 0 to 20000"}},
        RefusalCase{"SignInADigitsField",
                    setting({"downforceCoef=-1"}),
                    {"Downforce Coefficient (downforceCoef) is -1, outside its range 0 to "
                     "999999"}},
        RefusalCase{"OutOfRangeInAPhysicsFile",
                    setting({"frontSlipAngle=-90.5"}, "car.qvp"),
                    {"Front Tires: Slip Angle? (frontSlipAngle) is -90.5, outside its range "
                     "-90 to 0"}},
        RefusalCase{"ValueKeptOutOfRange",
                    [](const CliTest& t) {
                        // The assignment itself is fine. The refusal comes from a value that the
                        // file already holds, -95 against a lowest allowed -90, so set has to
                        // check the values it keeps as well as those it was given.
                        const ParameterSet set =
                            factoryWith([](ParameterSet& s) { s.tires.m_frontSlipAngle = -95; });
                        const QString exe = t.writeExe(QStringLiteral("gp3.exe"), set);
                        return Refusal{{QStringLiteral("set"), exe, "mass=610"}, exe};
                    },
                    {"Front Tires: Slip Angle? (frontSlipAngle) is -95 (as", "gp3.exe holds it)",
                     "outside its range -90 to 0", "was not written"}},
        RefusalCase{"NotAGameExecutable",
                    [](const CliTest& t) {
                        const QString exe =
                            t.writeExe(QStringLiteral("gp3.exe"), withoutSignature());
                        return Refusal{{QStringLiteral("set"), exe, "mass=610"}, exe};
                    },
                    {"is not a game executable"}},
        RefusalCase{"MissingGameExecutable",
                    [](const CliTest& t) {
                        const QString exe = t.path(QStringLiteral("gp3.exe"));
                        return Refusal{{QStringLiteral("set"), exe, "mass=610"}, exe};
                    },
                    {"no such file"}},
        RefusalCase{"MissingPhysicsFile",
                    [](const CliTest& t) {
                        const QString file = t.path(QStringLiteral("new.qvp"));
                        return Refusal{{QStringLiteral("set"), file, "mass=610"}, file};
                    },
                    {"no such file; set changes an existing physics file"}},
        RefusalCase{"ShorterPhysicsFile",
                    [](const CliTest& t) {
                        // Cut at 92 bytes, the file ends right before finalDrive, which sits at
                        // offset 92, and so holds the first 14 values.
                        const QString file =
                            t.writePhysics(QStringLiteral("old.qvp"), factorySet(), 92);
                        return Refusal{{QStringLiteral("set"), file, "mass=610"}, file};
                    },
                    {"holding 14 of the 26 values", "would have to invent the others"}},
        RefusalCase{
            "PhysicsFileThroughALinkToTheExe",
            [](const CliTest& t) {
                t.writeExe(QStringLiteral("gp3.exe"), factorySet());
                const QString link = t.path(QStringLiteral("car.qvp"));
                // Passing an error code keeps create_symlink from throwing, so that a system
                // without such links leads to a skipped test.
                std::error_code noLinks;
                // The link's target is relative and is resolved from the link's own folder, where
                // gp3.exe was just written. The name ends in .qvp, so going by the name alone
                // would treat the executable as a physics file.
                std::filesystem::create_symlink("gp3.exe", link.toStdString(), noLinks);
                if (noLinks) {
                    return Refusal{};
                }
                return Refusal{{QStringLiteral("set"), link, "mass=610"}, link};
            },
            {"it leads to", "gp3.exe, whose name does not end in .qvp", "nothing was written"}},
        RefusalCase{"PhysicsFileFarTooLong",
                    [](const CliTest& t) {
                        const QString file = t.path(QStringLiteral("big.qvp"));
                        // The first 188 bytes are a complete, valid physics file, so the length
                        // alone, 188 + 70000 = 70188, is left as the reason to refuse it.
                        EXPECT_TRUE(writeAll(file, encodePhysicsFile(factorySet().records()) +
                                                       QByteArray(70000, 'x')));
                        return Refusal{{QStringLiteral("set"), file, "mass=610"}, file};
                    },
                    {"70188 bytes, far too long for a physics file", "nothing was written"}},
        RefusalCase{"Pack",
                    [](const CliTest& t) {
                        const QString pack = t.path(QStringLiteral("pack.json"));
                        // An empty object is valid JSON, so the refusal rests on the file being a
                        // pack and not on damaged contents.
                        EXPECT_TRUE(writeAll(pack, "{}"));
                        return Refusal{{QStringLiteral("set"), pack, "mass=610"}, pack};
                    },
                    {"so it is a pack of values"}},
        RefusalCase{"RestoreWithoutACopy",
                    [](const CliTest& t) {
                        const QString exe = t.writeExe(QStringLiteral("gp3.exe"), factorySet());
                        // The message must name the copy that is absent, not the executable given
                        // on the command line.
                        return Refusal{{QStringLiteral("restore"), exe}, safetyCopyOf(exe)};
                    },
                    {"there is no safety copy"}},
        RefusalCase{"RestoreFromACopyThatIsNoGameExecutable",
                    [](const CliTest& t) {
                        const QString exe = t.writeExe(QStringLiteral("gp3.exe"), factorySet());
                        // The executable itself is intact here and only the copy lacks the
                        // signature, so restore has to check what it is about to put back; the
                        // copy is the file to be named.
                        EXPECT_TRUE(withoutSignature().writeTo(safetyCopyOf(exe)));
                        return Refusal{{QStringLiteral("restore"), exe}, safetyCopyOf(exe)};
                    },
                    {"is not a game executable"}},
        RefusalCase{"RestoreOfAPhysicsFileName",
                    [](const CliTest& t) {
                        const QString file =
                            t.writePhysics(QStringLiteral("car.qvp"), factorySet());
                        return Refusal{{QStringLiteral("restore"), file}, file};
                    },
                    {"so it is a physics file, not a game executable"}}),
    CaseName());

} // namespace
} // namespace vantrel::test
