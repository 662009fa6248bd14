// export, apply and defaults: the files they write (byte for byte against
// the editor's in cli_editor_parity_test.cpp), and every refusal leaving the
// folder as it was.
#include "cli_support.h"

#include "gamefile/exemap.h"
#include "model/derived.h"
#include "physfile/physfile.h"
#include "support/case_name.h"

#include <QDir>

#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <utility>

namespace vantrel::test {
namespace {

using test::PrintTo;

namespace fs = std::filesystem;

// A quiet NaN with extra bits set in its mantissa. Rewriting it as a plain NaN would lose those
// bits, so a test can tell a copied value from a regenerated one.
const double kPayloadNaN = std::bit_cast<double>(std::uint64_t{0x7FF8'0000'0000'1234});

// What the editor would refuse on its pages the export takes as the file
// holds it (the editor writes what the command line writes in
// cli_editor_parity_test.cpp).
TEST_F(CliTest, ExportWritesOutOfRangeAndNonFiniteValuesAsTheyAre) {
    // Starts from a valid set and spoils five values, each in a different way: 30000 is above the
    // 20000 limit of maxRpm, 70000 above the 65535 limit of humanRacePower, and the others are a
    // NaN, an infinity and a negative zero.
    ParameterSet set = tunedSet();
    set.drivetrain.m_maxRpm = 30000;
    set.drivetrain.m_humanRacePower = 70000;
    set.chassis.m_mass = kPayloadNaN;
    set.chassis.m_inertiaX = -std::numeric_limits<double>::infinity();
    set.tires.m_frontSlipAngle = -0.0;
    const QString exe = writeExe(QStringLiteral("gp3.exe"), exeHolding(set));
    const QString out = path(QStringLiteral("out.qvp"));
    const CliRun run = runCli({QStringLiteral("export"), exe, out});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.isEmpty());
    const ParameterSet s = decoded(readAll(out));
    EXPECT_EQ(s.drivetrain.m_maxRpm, 30000);
    EXPECT_EQ(s.drivetrain.m_humanRacePower, 70000);
    // A NaN is unequal even to itself, so the comparison has to be made on the bits.
    EXPECT_EQ(bitsOf(s.chassis.m_mass), bitsOf(kPayloadNaN));
    EXPECT_EQ(s.chassis.m_inertiaX, -std::numeric_limits<double>::infinity());
    // -0.0 == 0.0 is true, so EXPECT_EQ would not notice a lost sign.
    EXPECT_TRUE(std::signbit(s.tires.m_frontSlipAngle));
}

TEST_F(CliTest, DefaultsWritesTheFactorySet) {
    // The upper-case extension also shows that the check of the target's name ignores case.
    const QString out = path(QStringLiteral("factory.QVP"));
    const CliRun run = runCli({QStringLiteral("defaults"), out});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QByteArray written = readAll(out);
    // An ASSERT, because the reads below use fixed offsets up to the last byte of the file.
    ASSERT_EQ(written.size(), 188);
    // A value of each block at its literal offset; the whole file is the
    // editor's Defaults and Save (cli_editor_parity_test.cpp).
    EXPECT_EQ(int32At(written, 0), 44369);
    // Eleven fields precede this one, five of four bytes and six of eight: 20 + 48 = 68.
    EXPECT_EQ(doubleBitsAt(written, 68), 0x40013D70A3D70A3Du);  // 2.155
    EXPECT_EQ(doubleBitsAt(written, 92), 0x4017651BF76892F8u);  // 5.848739496
    // Block A starts at 92, and three doubles come before this value: 92 + 24 = 116.
    EXPECT_EQ(doubleBitsAt(written, 116), 0xC09D1BE05BC01A37u); // -1862.9691
    // Block B starts at 156 with the front weight, so the rear weight follows at 164.
    EXPECT_EQ(doubleBitsAt(written, 164), bitsOf(54));
    // The last field: 180 + 8 is the full 188 bytes.
    EXPECT_EQ(doubleBitsAt(written, 180), bitsOf(255));
}

TEST_F(CliTest, WritesKeepTheTargetsPermissions) {
#ifndef Q_OS_UNIX
    // GTEST_SKIP returns from the test, so nothing after it runs on such a system.
    GTEST_SKIP() << "Windows has no POSIX permission bits";
#endif
    const QString exe = writeExe(QStringLiteral("gp3.exe"), factoryExeWith(610, 17000));
    const QString out = path(QStringLiteral("out.qvp"));
    // The target has to exist beforehand, or there would be no permissions to keep. Its three
    // bytes are no valid layout, which does not matter to a command that only replaces the file.
    ASSERT_TRUE(writeAll(out, QByteArray("old")));
    // The modes are 0750 and 0640. They differ from each other and from the 0644 that a new file
    // gets under the common umask 022, so a replacement that did not carry the mode over would
    // show.
    const auto exePerms = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec;
    const auto outPerms = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
    setPermissions(exe, exePerms);
    setPermissions(out, outPerms);

    // The three commands form a chain: export and defaults both overwrite out.qvp, and apply then
    // reads it. Each must succeed before the next check means anything.
    ASSERT_EQ(runCli({QStringLiteral("export"), exe, out}).exitCode, 0);
    // The size proves that the old three bytes were really replaced; unchanged permissions alone
    // would also be seen if nothing had been written.
    EXPECT_EQ(readAll(out).size(), kPhysicsFileSize);
    EXPECT_EQ(permissionsOf(out), outPerms);
    ASSERT_EQ(runCli({QStringLiteral("defaults"), out}).exitCode, 0);
    EXPECT_EQ(permissionsOf(out), outPerms);
    ASSERT_EQ(runCli({QStringLiteral("apply"), out, exe}).exitCode, 0);
    EXPECT_EQ(permissionsOf(exe), exePerms);
}

// ---- refusals ----

class RefusalTest : public CliTest, public ::testing::WithParamInterface<RefusalCase> {};

// Each case builds its files in the fixture's folder and hands back the arguments to run and the
// file the message has to name. The test itself knows nothing of the single commands.
TEST_P(RefusalTest, PrintsOneLineNamingFileAndReasonAndWritesNothing) {
    const RefusalCase& c = GetParam();
    const Refusal refusal = c.setup(*this);
    // An empty argument list is how a setup reports that the system lacks what the case needs,
    // such as symbolic links.
    if (refusal.arguments.isEmpty()) {
        GTEST_SKIP() << "this system cannot set the case up";
    }
    // Taken after the setup and before the run, so that only the command's own doing can make a
    // difference.
    const auto before = snapshot(m_dir.path());

    // Permission bits do not hold back a superuser, so the cases that depend on them use a
    // separate runner.
    const CliRun run =
        c.needsPermissionBits ? runCliAsActingUser(refusal.arguments) : runCli(refusal.arguments);
    expectRefusal(run, refusal.namedFile, c.reason);
    // The folder as a whole is compared and not just the target, since a refused command must
    // leave no other file changed either.
    EXPECT_EQ(snapshot(m_dir.path()), before);
}

// apply of a physics file holding set onto a factory executable.
std::function<Refusal(const CliTest&)> applying(ParameterSet set, qint64 bytes = 188) {
    // Captures by value, because the function runs in the test, long after applying has returned.
    // A bytes value below 188 shortens the file: 92 keeps the base block, 100 makes a damaged one.
    return [set, bytes](const CliTest& t) {
        const QString in = t.writePhysics(QStringLiteral("in.qvp"), set, bytes);
        const QString exe = t.writeExe(QStringLiteral("gp3.exe"), factorySet());
        // The physics file is the one to be named, as the values that cause the refusal are
        // expected to come from it.
        return Refusal{{QStringLiteral("apply"), in, exe}, in};
    };
}

// A link (car.qvp) to a factory gp3.exe beside it, and the arguments that
// name the link.
std::function<Refusal(const CliTest&)> throughLinkToExe(const QStringList& before,
                                                        const char* linkName = "car.qvp") {
    // The list is copied, while linkName stays a plain pointer; callers must pass a string that
    // outlives the test run, such as a literal.
    return [before, linkName](const CliTest& t) {
        const QString exe = t.writeExe(QStringLiteral("gp3.exe"), factorySet());
        const QString link = t.path(QString::fromLatin1(linkName));
        std::error_code noLinks;
        // The relative target is resolved from the folder of the link, where gp3.exe lies. The
        // overload with an error code does not throw on a system that refuses links.
        fs::create_symlink("gp3.exe", link.toStdString(), noLinks);
        if (noLinks) {
            return Refusal{};
        }
        QStringList arguments;
        for (const QString& argument : before) {
            // The path of the executable exists only once the test runs, so the case tables write
            // GP3EXE in its place and it is swapped in here.
            arguments << (argument == QLatin1String("GP3EXE") ? exe : argument);
        }
        // The link comes last as the output of the command. It is also the file to be named,
        // although the executable behind it is the reason for the refusal.
        return Refusal{arguments << link, link};
    };
}

// Puts a file of 1000 bytes between the arguments before and after it, so that one helper serves
// export, apply and show, which take the executable at different positions.
Refusal shortExe(const CliTest& t, const QStringList& before, const QStringList& after) {
    const QString exe = t.writeExe(QStringLiteral("gp3.exe"), SyntheticExe(1000));
    return {before + QStringList{exe} + after, exe};
}

// The strings of a case are fragments that the message has to contain, and a final true marks a
// case that depends on permission bits. Where several values are bad, the case also fixes which
// one is reported: a maxRpm of 1e9 is outside its own range of 0 to 20000, yet the derived Actual
// Qualy Power is named first.
INSTANTIATE_TEST_SUITE_P(
    Cli, RefusalTest,
    ::testing::Values(
        RefusalCase{"ExportOfTooShortExe",
                    [](const CliTest& t) {
                        return shortExe(t, {QStringLiteral("export")},
                                        {t.path(QStringLiteral("out.qvp"))});
                    },
                    {"too short", "1000 bytes"}},
        RefusalCase{"ExportOfMissingExe",
                    [](const CliTest& t) {
                        // Only the path is made and no file is written, so the input is missing.
                        const QString exe = t.path(QStringLiteral("gp3.exe"));
                        return Refusal{
                            {QStringLiteral("export"), exe, t.path(QStringLiteral("out.qvp"))},
                            exe};
                    },
                    {"no such file"}},
        RefusalCase{"ExportOverAnExecutable",
                    [](const CliTest& t) {
                        // Both files are executables, but the refusal has to name the second, the
                        // target.
                        const QString exe = t.writeExe(QStringLiteral("gp3.exe"), factorySet());
                        const QString other =
                            t.writeExe(QStringLiteral("gp3 backup.exe"), tunedSet());
                        return Refusal{{QStringLiteral("export"), exe, other}, other};
                    },
                    {"does not end in .qvp", "never overwrites a game executable"}},
        RefusalCase{"ExportFromAPhysicsFileName",
                    [](const CliTest& t) {
                        // The input holds a complete physics file; its name is enough to turn it
                        // down as an executable.
                        const QString in = t.writePhysics(QStringLiteral("set.qvp"), tunedSet());
                        return Refusal{
                            {QStringLiteral("export"), in, t.path(QStringLiteral("out.qvp"))}, in};
                    },
                    {"physics file, not a game executable"}},
        RefusalCase{"ExportIntoAMissingFolder",
                    [](const CliTest& t) {
                        const QString exe = t.writeExe(QStringLiteral("gp3.exe"), factorySet());
                        // None of the three folders exists, and the snapshot of the test would
                        // show any that the command created.
                        const QString out = t.path(QStringLiteral("no/such/folder/out.qvp"));
                        return Refusal{{QStringLiteral("export"), exe, out}, out};
                    },
                    {"nothing was written"}},
        RefusalCase{
            "DefaultsThroughALinkToTheExe",
            throughLinkToExe({QStringLiteral("defaults")}),
            {"it leads to", "gp3.exe, whose name does not end in .qvp", "nothing was written"}},
        RefusalCase{
            "ExportThroughALinkToTheExe",
            throughLinkToExe({QStringLiteral("export"), QStringLiteral("GP3EXE")}),
            {"it leads to", "gp3.exe, whose name does not end in .qvp", "nothing was written"}},
        RefusalCase{"ExportJsonThroughALinkToTheExe",
                    throughLinkToExe({QStringLiteral("export"), QStringLiteral("GP3EXE")},
                                     "car.json"),
                    {"it leads to", "gp3.exe, whose name does not end in .json",
                     "nothing was written"}},
        RefusalCase{"ExportJsonToAPhysicsFileName",
                    [](const CliTest& t) {
                        // With --json the output is a pack, so .qvp is the wrong ending here
                        // although a plain export would accept it.
                        const QString exe = t.writeExe(QStringLiteral("gp3.exe"), factorySet());
                        const QString out = t.path(QStringLiteral("out.qvp"));
                        return Refusal{{QStringLiteral("export"), exe, out, "--json"}, out};
                    },
                    {"does not end in .json", "never overwrites a game executable"}},
        RefusalCase{"ExportJsonOverAFileFarTooLong",
                    [](const CliTest& t) {
                        const QString exe = t.writeExe(QStringLiteral("gp3.exe"), factorySet());
                        const QString big = t.path(QStringLiteral("big.json"));
                        // The name is a proper one for a pack, so only the length can cause the
                        // refusal.
                        EXPECT_TRUE(writeAll(big, QByteArray(70000, ' ')));
                        return Refusal{{QStringLiteral("export"), exe, big}, big};
                    },
                    {"70000 bytes, far too long for a pack of values", "nothing was written"}},
        RefusalCase{"ApplyToAFileThatIsNoGameExecutable",
                    [](const CliTest& t) {
                        const QString in = t.writePhysics(QStringLiteral("in.qvp"), tunedSet());
                        const QString exe = t.path(QStringLiteral("gp3.exe"));
                        // The length is that of a synthetic executable, so the file has to be
                        // turned down for its content and not as too short.
                        EXPECT_TRUE(writeAll(exe, QByteArray(kSyntheticExeSize, 'x')));
                        return Refusal{{QStringLiteral("apply"), in, exe}, exe};
                    },
                    {"is not a game executable"}},
        RefusalCase{"ApplyToAPackName",
                    [](const CliTest& t) {
                        const QString in = t.writePhysics(QStringLiteral("in.qvp"), tunedSet());
                        const QString pack = t.path(QStringLiteral("gp3.json"));
                        // The .json ending decides what the file is taken for, before its content
                        // matters.
                        EXPECT_TRUE(writeAll(pack, "{}"));
                        return Refusal{{QStringLiteral("apply"), in, pack}, pack};
                    },
                    {"so it is a pack of values, not a game executable"}},
        RefusalCase{"DefaultsOverAFileFarTooLong",
                    [](const CliTest& t) {
                        const QString big = t.path(QStringLiteral("big.qvp"));
                        // 70000 bytes exceed the 65536 that a save may replace, while the name
                        // passes.
                        EXPECT_TRUE(writeAll(big, QByteArray(70000, 'b')));
                        return Refusal{{QStringLiteral("defaults"), big}, big};
                    },
                    {"70000 bytes, far too long for a physics file", "nothing was written"}},
        RefusalCase{"DefaultsOverAnExecutable",
                    [](const CliTest& t) {
                        // The target is a complete executable, and its name alone has to stop
                        // defaults from replacing it.
                        const QString exe = t.writeExe(QStringLiteral("gp3.exe"), tunedSet());
                        return Refusal{{QStringLiteral("defaults"), exe}, exe};
                    },
                    {"does not end in .qvp"}},
        RefusalCase{"ApplyOutOfRange",
                    applying(factoryWith([](ParameterSet& s) { s.drivetrain.m_maxRpm = 25000; })),
                    {"Max RPM (maxRpm) is 25000, outside its range 0 to 20000", "gp3.exe",
                     "was not written"}},
        RefusalCase{
            "ApplyOutOfInt32Range",
            applying(factoryWith([](ParameterSet& s) { s.drivetrain.m_humanRacePower = 70000; })),
            {"Human Race Power (humanRacePower) is 70000, outside its range 0 to 65535"}},
        RefusalCase{"ApplyNotFiniteWithoutRange",
                    applying(factoryWith([](ParameterSet& s) { s.chassis.m_mass = kPayloadNaN; })),
                    {"Mass (mass) is nan, not a finite number"}},
        RefusalCase{"ApplyInfinity",
                    applying(factoryWith([](ParameterSet& s) {
                        // An infinity is expected to be reported as not finite, with no range in
                        // the message.
                        s.tires.m_rearLatGrip = std::numeric_limits<double>::infinity();
                    })),
                    {"Rear Tires: Lateral Grip (rearLatGrip) is inf, not a finite number"}},
        RefusalCase{"ApplyChassisPageFirst",
                    applying(factoryWith([](ParameterSet& s) {
                        // Both values are out of range. In the file maxRpm comes before
                        // frontWeight, so naming frontWeight shows that the check follows the
                        // order of the pages and not that of the file.
                        s.chassis.m_frontWeight = 150;
                        s.drivetrain.m_maxRpm = 25000;
                    })),
                    {"Weight Distribution (human only): Front (frontWeight) is 150, outside its "
                     "range 0 to 100"}},
        RefusalCase{"ApplyDerivedValueBeforeMaxRpmInExchangeOrder",
                    applying(factoryWith([](ParameterSet& s) { s.drivetrain.m_maxRpm = 1e9; })),
                    {"Actual Qualy Power (actualQualyPower) is -",
                     "(computed from Human Qualy Power and Max RPM)",
                     "outside its range 0 to 99999"}},
        RefusalCase{"ApplyValueKeptFromTheExe",
                    [](const CliTest& t) {
                        // With 92 bytes the file ends before the tire values, so the slip angle of
                        // -95 stays as the executable has it and is still checked against -90 to
                        // 0. The message has to say where the value was kept from, since the
                        // physics file does not contain it.
                        const QString in =
                            t.writePhysics(QStringLiteral("in.qvp"), factorySet(), 92);
                        ParameterSet set = factorySet();
                        set.tires.m_frontSlipAngle = -95;
                        const QString exe = t.writeExe(QStringLiteral("gp3.exe"), set);
                        return Refusal{{QStringLiteral("apply"), in, exe}, in};
                    },
                    {"Front Tires: Slip Angle? (frontSlipAngle) is -95", "(kept from", "gp3.exe",
                     "outside its range -90 to 0"}},
        RefusalCase{"ApplyDamagedPhysicsFile",
                    applying(factorySet(), 100),
                    {"damaged physics file", "100 bytes"}},
        RefusalCase{"ApplyToTooShortExe",
                    [](const CliTest& t) {
                        // The executable is the last argument of apply, so nothing follows it.
                        return shortExe(t,
                                        {QStringLiteral("apply"),
                                         t.writePhysics(QStringLiteral("in.qvp"), factorySet())},
                                        {});
                    },
                    {"too short"}},
        RefusalCase{"ApplyArgumentsSwapped",
                    [](const CliTest& t) {
                        // Both files are valid and only their order is wrong. The first argument
                        // is turned down by its name, and the message has to tell the right order.
                        const QString in = t.writePhysics(QStringLiteral("in.qvp"), factorySet());
                        const QString exe = t.writeExe(QStringLiteral("gp3.exe"), tunedSet());
                        return Refusal{{QStringLiteral("apply"), exe, in}, exe};
                    },
                    {"ends neither in .qvp nor in .json", "first, then the game executable"}},
        RefusalCase{"ApplyToReadOnlyExe",
                    [](const CliTest& t) {
                        const QString in = t.writePhysics(QStringLiteral("in.qvp"), tunedSet());
                        const QString exe = t.writeExe(QStringLiteral("gp3.exe"), factorySet());
                        // Set last, after the content is written, because the file accepts no
                        // writing from then on.
                        setPermissions(exe, fs::perms::owner_read);
                        return Refusal{{QStringLiteral("apply"), in, exe}, exe};
                    },
                    {"cannot be written"},
                    true},
        RefusalCase{"ApplyDryRunToReadOnlyExe",
                    [](const CliTest& t) {
                        const QString in = t.writePhysics(QStringLiteral("in.qvp"), tunedSet());
                        const QString exe = t.writeExe(QStringLiteral("gp3.exe"), factorySet());
                        // A dry run has to fail where the real run would, so it may not report
                        // success for a file that cannot be written.
                        setPermissions(exe, fs::perms::owner_read);
                        return Refusal{{QStringLiteral("apply"), in, exe, "--dry-run"}, exe};
                    },
                    {"cannot be written", "nothing was written"},
                    true},
        RefusalCase{"SetDryRunOfReadOnlyPhysicsFile",
                    [](const CliTest& t) {
                        const QString file = t.writePhysics(QStringLiteral("car.qvp"), tunedSet());
                        // The same rule for set, where the physics file is both the input and the
                        // target: it can be read but not replaced.
                        setPermissions(file, fs::perms::owner_read);
                        return Refusal{{QStringLiteral("set"), file, "mass=610", "--dry-run"}, file};
                    },
                    {"cannot be written", "nothing was written"},
                    true},
        RefusalCase{"ShowOfDamagedPhysicsFile",
                    [](const CliTest& t) {
                        // One byte short of the full layout. The first 25 fields would be complete
                        // at 180 bytes, but a length between two layouts is refused as a whole
                        // instead of being read as far as it goes.
                        const QString in =
                            t.writePhysics(QStringLiteral("in.qvp"), factorySet(), 187);
                        return Refusal{{QStringLiteral("show"), in}, in};
                    },
                    {"damaged physics file"}},
        RefusalCase{"ShowOfTooShortExe",
                    [](const CliTest& t) { return shortExe(t, {QStringLiteral("show")}, {}); },
                    {"too short"}},
        RefusalCase{"DiffWithMissingFile",
                    [](const CliTest& t) {
                        // The first file is there and the second is not, so the message has to
                        // name the second.
                        const QString a = t.writePhysics(QStringLiteral("a.qvp"), factorySet());
                        const QString b = t.path(QStringLiteral("b.qvp"));
                        return Refusal{{QStringLiteral("diff"), a, b}, b};
                    },
                    {"no such file"}}),
    CaseName());

} // namespace
} // namespace vantrel::test
