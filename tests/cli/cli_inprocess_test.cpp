// The commands run in this process, on a console of the test's own: the
// same answers as the program gives, and the formatting of the table, the
// JSON and the change lines down to the last space.
#include "cli_support.h"

#include "gamefile/gameexe.h"
#include "physfile/physfile.h"
#include "support/case_name.h"

#include <QDir>
#include <QFile>

#include <cmath>
#include <functional>
#include <limits>

namespace vantrel::test {
namespace {

using test::PrintTo;

// Compares what the commands print and write with what is expected of them, mostly on a console
// inside the test process. SameAnswersTest has each case prepare its files, runs the command in
// process, prepares them again and runs the program, then compares exit codes, both streams and
// the file written. ShowTextTest and the JSON test check the output of show against literal text,
// using sets whose values strain the column widths or the number format. The last test does the
// same for the lines apply prints. The sets are made by changing a few members of the factory set.
struct SameCase {
    const char* name;
    // Writes the files afresh and gives the arguments; the file written, if any, second.
    std::function<std::pair<QStringList, QString>(const CliTest&)> prepare;
};

class SameAnswersTest : public CliTest, public ::testing::WithParamInterface<SameCase> {};

TEST_P(SameAnswersTest, AsTheProgram) {
    // The second member names the file whose bytes are to be compared; when it is empty, only the
    // exit code and the two streams are.
    const auto [arguments, written] = GetParam().prepare(*this);
    const CliRun inProcess = runInProcess(arguments);
    // Read now, because the second prepare below writes this file anew or removes it, and the
    // program then writes to the same path.
    const QByteArray writtenInProcess = written.isEmpty() ? QByteArray() : readAll(written);

    // The result is dropped because the paths come out the same in the same folder. The call is
    // needed for its effect: without it the program would start from files the first run had
    // already changed, and apply, for one, would find nothing left to change.
    GetParam().prepare(*this);
    const CliRun program = runCli(arguments);
    // A C runtime that writes its standard streams in text mode (Windows)
    // ends each line with CR LF on its way out; the program wrote LF.
    const auto asWritten = [](QString text) {
        return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).toStdString();
    };
    // The two runs are held against each other and not against a fixed status, so a refusal passes
    // here as well as a success, provided both refuse alike.
    EXPECT_EQ(inProcess.exitCode, program.exitCode);
    EXPECT_EQ(inProcess.out.toStdString(), asWritten(program.out));
    EXPECT_EQ(inProcess.err.toStdString(), asWritten(program.err));
    if (!written.isEmpty()) {
        // Two empty reads would compare equal below, so a command that wrote nothing in either run
        // has to be caught here.
        EXPECT_FALSE(writtenInProcess.isEmpty());
        EXPECT_EQ(writtenInProcess, readAll(written));
    }
}

// A set for apply: changes that show in the text form, and one that does not.
ParameterSet appliedSet() {
    return factoryWith([](ParameterSet& s) {
        // The next double above 605 is about 1.1e-13 away. Rounded for display both read 605, so a
        // change line can tell them apart only by adding the exact values, 605 and
        // 605.0000000000001.
        s.chassis.m_mass = std::nextafter(605.0, 1000.0);
        // The CoG height belongs to the last four values of the layout, so this change is lost
        // when the set is written as a file of 156 bytes.
        s.chassis.m_cogHeight = 1e-300;
        s.drivetrain.m_humanRacePower = 812;
        s.drivetrain.m_maxRpm = 17250.5;
        s.tires.m_frontLatGrip = 2001.25;
    });
}

// For cases without a file to compare: the empty second member switches off the file checks in
// AsTheProgram.
std::pair<QStringList, QString> only(const QStringList& arguments) {
    return {arguments, QString()};
}

// The name of a file that does not exist yet.
QString freshPath(const CliTest& t, const QString& name) {
    // Called from prepare, this runs before each of the two runs, so the program does not meet the
    // output the in-process run has just left. The result of remove is ignored because on the
    // first call there is normally nothing to remove.
    QFile::remove(t.path(name));
    return t.path(name);
}

INSTANTIATE_TEST_SUITE_P(
    Cli, SameAnswersTest,
    ::testing::Values(
        SameCase{"ShowExe",
                 [](const CliTest& t) {
                     return only({"show", t.writeExe(QStringLiteral("gp3.exe"), tunedSet())});
                 }},
        SameCase{"ShowShortLayoutAsJson",
                 [](const CliTest& t) {
                     // 92 bytes hold the base block alone, 14 of the 26 values, so the JSON has to
                     // deal with absent values as well.
                     return only({"show", "--json",
                                  t.writePhysics(QStringLiteral("a.qvp"), tunedSet(), 92)});
                 }},
        SameCase{"ShowLongerFile",
                 [](const CliTest& t) {
                     const QString file = t.path(QStringLiteral("long.qvp"));
                     // The four bytes of "tail" follow a complete encoding, which makes the file
                     // longer than the layout accounts for.
                     EXPECT_TRUE(writeAll(file, encodePhysicsFile(tunedSet().records()) + "tail"));
                     return only({"show", file});
                 }},
        SameCase{"DiffFindsDifferences",
                 [](const CliTest& t) {
                     // With 156 bytes the file lacks the weights, the wheelbase and the CoG
                     // height. Four of the five changes in appliedSet are therefore there to be
                     // found; the one to cogHeight is not.
                     return only({"diff", t.writeExe(QStringLiteral("gp3.exe"), factorySet()),
                                  t.writePhysics(QStringLiteral("a.qvp"), appliedSet(), 156)});
                 }},
        SameCase{"Apply",
                 [](const CliTest& t) {
                     const QString exe = t.writeExe(QStringLiteral("gp3.exe"), factorySet());
                     // Apply reports the safety copy it makes. The copy made by the in-process run
                     // has to go, or the program would find it in place and have no such line to
                     // print.
                     QFile::remove(safetyCopyOf(exe));
                     // QStringList is spelled out because std::pair deduces its types from its
                     // arguments, and a bare braced list has no type to deduce.
                     return std::pair{
                         QStringList{"apply", t.writePhysics(QStringLiteral("a.qvp"), appliedSet()),
                                     exe},
                         exe};
                 }},
        SameCase{"ApplyPackDryRun",
                 [](const CliTest& t) {
                     const QString pack = t.path(QStringLiteral("pack.json"));
                     // A pack may name just some of the values; this one gives two of the 26, both
                     // as decimal numbers.
                     EXPECT_TRUE(writeAll(pack, "{\"mass\": 610.0, \"rearWeight\": 60.0}"));
                     return only({"apply", pack, t.writeExe(QStringLiteral("gp3.exe"), tunedSet()),
                                  "--dry-run"});
                 }},
        SameCase{"SetPhysicsFile",
                 [](const CliTest& t) {
                     const QString file = t.writePhysics(QStringLiteral("car.qvp"), tunedSet());
                     // Set works on a physics file here, not on an executable, and the changed
                     // file itself is compared, so both runs must encode the two new values to the
                     // same bytes.
                     return std::pair{QStringList{"set", file, "mass=610", "maxRpm=17000"}, file};
                 }},
        SameCase{"SetRefused",
                 [](const CliTest& t) {
                     // actualRacePower is one of the derived values that show computes from others
                     // and lists last, unlike humanRacePower, which is stored.
                     return only({"set", t.writeExe(QStringLiteral("gp3.exe"), tunedSet()),
                                  "actualRacePower=900"});
                 }},
        SameCase{"RestoreWithoutACopy",
                 [](const CliTest& t) {
                     return only({"restore", t.writeExe(QStringLiteral("gp3.exe"), tunedSet())});
                 }},
        SameCase{"DiffAsJson",
                 [](const CliTest& t) {
                     return only({"diff", t.writeExe(QStringLiteral("gp3.exe"), factorySet()),
                                  t.writePhysics(QStringLiteral("a.qvp"), appliedSet(), 156),
                                  "--json"});
                 }},
        SameCase{"ExportPack",
                 [](const CliTest& t) {
                     const QString out = freshPath(t, QStringLiteral("out.json"));
                     return std::pair{QStringList{"export",
                                                  t.writeExe(QStringLiteral("gp3.exe"), tunedSet()),
                                                  out},
                                      out};
                 }},
        SameCase{"ApplyRefused",
                 [](const CliTest& t) {
                     // Only maxRpm leaves the factory set, at 25000 against 16600, so that the
                     // refusal has a single cause.
                     const ParameterSet fast =
                         factoryWith([](ParameterSet& s) { s.drivetrain.m_maxRpm = 25000; });
                     return only({"apply", t.writePhysics(QStringLiteral("a.qvp"), fast),
                                  t.writeExe(QStringLiteral("gp3.exe"), factorySet())});
                 }},
        SameCase{"Export",
                 [](const CliTest& t) {
                     const QString out = freshPath(t, QStringLiteral("out.qvp"));
                     return std::pair{QStringList{"export",
                                                  t.writeExe(QStringLiteral("gp3.exe"), tunedSet()),
                                                  out},
                                      out};
                 }},
        SameCase{"ExportToAnExeName",
                 [](const CliTest& t) {
                     // The output name is passed through only(), as no file is expected from this
                     // case; freshPath still makes sure that neither run finds one there already.
                     return only({"export", t.writeExe(QStringLiteral("gp3.exe"), tunedSet()),
                                  freshPath(t, QStringLiteral("out.exe"))});
                 }},
        SameCase{"Defaults",
                 [](const CliTest& t) {
                     const QString out = freshPath(t, QStringLiteral("out.qvp"));
                     return std::pair{QStringList{"defaults", out}, out};
                 }},
        SameCase{"MissingFile",
                 [](const CliTest& t) {
                     return only({"show", freshPath(t, QStringLiteral("none.qvp"))});
                 }},
        SameCase{"ToolHelp", [](const CliTest&) { return only({"--help"}); }},
        SameCase{"ShowHelp",
                 [](const CliTest&) {
                     return only({"show", "--help"});
                 }},
        SameCase{"Version", [](const CliTest&) { return only({"--version"}); }},
        SameCase{"NoCommand", [](const CliTest&) { return only({}); }},
        SameCase{"UnknownCommand", [](const CliTest&) { return only({"import"}); }},
        SameCase{"UnknownOption",
                 [](const CliTest&) {
                     // The file names in this case and in MissingOperand are bare, not paths in
                     // the test's folder, and nothing is prepared for them: the command line alone
                     // is at issue.
                     return only({"defaults", "--json", "a.qvp"});
                 }},
        SameCase{"MissingOperand",
                 [](const CliTest&) {
                     return only({"export", "gp3.exe"});
                 }}),
    CaseName());

struct ShowTextCase {
    const char* name;
    ParameterSet set;
    // The length decides which values exist. 92 bytes are the base block: 5 integers of 4 bytes
    // and 9 doubles of 8, 20 + 72. 156 adds 8 doubles (final drive, maximum RPM and six tire
    // values), which makes 22 values. The last 4 doubles, absent at both lengths, would bring it
    // to 188.
    qint64 bytes;     // of the set's physics file
    const char* text; // after the file's name
};

// Values of the base block away from the factory ones, of other widths.
ParameterSet baseBlockSet() {
    // The widest values here have 7 characters, -500001 and 101.125, against 11 for 5.848739496 in
    // the factory set. The value column has to shrink to match, which a fixed width would not do.
    return factoryWith([](ParameterSet& s) {
        s.chassis.m_downforceCoef = 40001;
        s.chassis.m_downforceDragRatio = 2.1;
        s.chassis.m_mass = 600.5;
        s.chassis.m_mechanicalGrip = -500001;
        s.chassis.m_inertiaX = 601.5;
        s.chassis.m_inertiaY = 651.25;
        s.chassis.m_inertiaZ = 101.125;
        s.chassis.m_frontTrack = 1466;
        s.chassis.m_rearTrack = 1411;
        s.chassis.m_brakingForce = 5633;
        s.drivetrain.m_humanRacePower = 801;
        s.drivetrain.m_humanQualyPower = 802;
        s.drivetrain.m_upshiftPenalty = 2561;
        s.drivetrain.m_flywheelInertia = 0.051;
    });
}

class ShowTextTest : public CliTest, public ::testing::WithParamInterface<ShowTextCase> {};

// Page by page, in columns as wide as their widest entry.
TEST_P(ShowTextTest, AlignsLabelsValuesAndUnitsPageByPage) {
    // Values beyond the chosen length are dropped on writing, so the set may be complete while the
    // table shows them as absent.
    const QString file = writePhysics(QStringLiteral("a.qvp"), GetParam().set, GetParam().bytes);
    const CliRun run = runInProcess({QStringLiteral("show"), file});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err.toStdString(), "");
    // The program prints the path with the platform's separators, so the expected text converts it
    // before the literal part is added.
    EXPECT_EQ(run.out.toStdString(),
              QDir::toNativeSeparators(file).toStdString() + GetParam().text);
}

// One width serves the whole table, not each page its own. In the first case 5.848739496, 11
// characters on the drivetrain page, sets the value column, so on the tires page -1862.9691, with
// 10, is followed by three spaces and not two. A value without a unit ends its line at once, with
// no trailing spaces. In the second case the maximum torques are still given, as the base block
// suffices for them, while the other four derived values are absent.
INSTANTIATE_TEST_SUITE_P(
    Cli, ShowTextTest,
    ::testing::Values(
        ShowTextCase{"BlocksAAndBaseWithoutB", factorySet(), 156,
                     ": physics file of a shorter layout, holding 22 of the 26 values\n"
                     "\n"
                     "Chassis/General\n"
                     "  Downforce Coefficient                    44369        unknown\n"
                     "  Downforce/Drag Ratio                     2.155        kg/kg\n"
                     "  Mass                                     605          kg\n"
                     "  Human Mechanical Grip (weight)           -524288      unknown\n"
                     "  X-axis Rotational Inertia                600          kg m^2\n"
                     "  Y-axis Rotational Inertia                650          kg m^2\n"
                     "  Z-axis Rotational Inertia                100          kg m^2\n"
                     "  Front Track                              1465         mm\n"
                     "  Rear Track                               1410         mm\n"
                     "  Braking Force                            5632         lb ft(?)\n"
                     "  Weight Distribution (human only): Front  absent\n"
                     "  Weight Distribution (human only): Rear   absent\n"
                     "  Wheelbase                                absent       mm\n"
                     "  CoG Height                               absent       mm\n"
                     "\n"
                     "Engine/Drivetrain\n"
                     "  Human Race Power                         800          BHP @ 16600 RPM\n"
                     "  Human Qualy Power                        800          BHP @ 16600 RPM\n"
                     "  Upshift \"Penalty\"                        2560         unknown\n"
                     "  Flywheel Inertia                         0.05         kg m^2\n"
                     "  Final Drive Ratio                        5.848739496\n"
                     "  Max RPM                                  16600        RPM\n"
                     "\n"
                     "Tires\n"
                     "  Front Tires: Lateral Grip                1990         unk\n"
                     "  Front Tires: Longitudinal Grip           -1862.9691   unk\n"
                     "  Front Tires: Slip Angle?                 -4.22        unk\n"
                     "  Rear Tires: Lateral Grip                 1983.6191    unk\n"
                     "  Rear Tires: Longitudinal Grip            -1824.6849   unk\n"
                     "  Rear Tires: Slip Angle?                  -4           unk\n"
                     "\n"
                     "Derived values (computed as the editor computes them)\n"
                     "  Actual Race Power                        800          BHP @ Max. RPM\n"
                     "  Actual Qualy Power                       800          BHP @ Max. RPM\n"
                     "  Maximum Race Torque                      313          lb ft @ 10000 RPM\n"
                     "  Maximum Qualy Torque                     313          lb ft @ 10000 RPM\n"
                     "  All-wheel Easy-Edit: Grip                1990         unk\n"
                     "  All-wheel Easy-Edit: Slip Angle?         -4           unk\n"},
        ShowTextCase{"BaseBlockOnly", baseBlockSet(), 92,
                     ": physics file of a shorter layout, holding 14 of the 26 values\n"
                     "\n"
                     "Chassis/General\n"
                     "  Downforce Coefficient                    40001    unknown\n"
                     "  Downforce/Drag Ratio                     2.1      kg/kg\n"
                     "  Mass                                     600.5    kg\n"
                     "  Human Mechanical Grip (weight)           -500001  unknown\n"
                     "  X-axis Rotational Inertia                601.5    kg m^2\n"
                     "  Y-axis Rotational Inertia                651.25   kg m^2\n"
                     "  Z-axis Rotational Inertia                101.125  kg m^2\n"
                     "  Front Track                              1466     mm\n"
                     "  Rear Track                               1411     mm\n"
                     "  Braking Force                            5633     lb ft(?)\n"
                     "  Weight Distribution (human only): Front  absent\n"
                     "  Weight Distribution (human only): Rear   absent\n"
                     "  Wheelbase                                absent   mm\n"
                     "  CoG Height                               absent   mm\n"
                     "\n"
                     "Engine/Drivetrain\n"
                     "  Human Race Power                         801      BHP @ 16600 RPM\n"
                     "  Human Qualy Power                        802      BHP @ 16600 RPM\n"
                     "  Upshift \"Penalty\"                        2561     unknown\n"
                     "  Flywheel Inertia                         0.051    kg m^2\n"
                     "  Final Drive Ratio                        absent\n"
                     "  Max RPM                                  absent   RPM\n"
                     "\n"
                     "Tires\n"
                     "  Front Tires: Lateral Grip                absent   unk\n"
                     "  Front Tires: Longitudinal Grip           absent   unk\n"
                     "  Front Tires: Slip Angle?                 absent   unk\n"
                     "  Rear Tires: Lateral Grip                 absent   unk\n"
                     "  Rear Tires: Longitudinal Grip            absent   unk\n"
                     "  Rear Tires: Slip Angle?                  absent   unk\n"
                     "\n"
                     "Derived values (computed as the editor computes them)\n"
                     "  Actual Race Power                        absent   BHP @ Max. RPM\n"
                     "  Actual Qualy Power                       absent   BHP @ Max. RPM\n"
                     "  Maximum Race Torque                      314      lb ft @ 10000 RPM\n"
                     "  Maximum Qualy Torque                     314      lb ft @ 10000 RPM\n"
                     "  All-wheel Easy-Edit: Grip                absent   unk\n"
                     "  All-wheel Easy-Edit: Slip Angle?         absent   unk\n"}),
    CaseName());

// The base block alone: null for the values it lacks and for the derived
// values computed from them; the non-finite values as strings.
TEST_F(CliTest, ShowJsonWritesOneMemberALineAndTheDerivedValuesLast) {
    // Each member is given a value that a plain number format tends to spoil. What remains at
    // factory values shows the ordinary forms: 650.0 for a double that is whole, 800 without a
    // fraction for an integer.
    const ParameterSet set = factoryWith([](ParameterSet& s) {
        // Negative zero compares equal to zero, so only the printed sign can show that it was
        // kept.
        s.chassis.m_mass = -0.0;
        // JSON has no number for infinity or NaN; written bare, they would make the whole document
        // unreadable to a strict parser, hence the strings "inf" and "nan".
        s.chassis.m_inertiaX = std::numeric_limits<double>::infinity();
        s.chassis.m_brakingForce = std::numeric_limits<double>::quiet_NaN();
        // Large enough to be written with an exponent, as 1e+21, and then without the ".0" that
        // other whole doubles get.
        s.chassis.m_frontTrack = 1e21;
        // The sum is not the double nearest 0.3. It takes all 17 digits of 0.30000000000000004 to
        // read back as the same value.
        s.chassis.m_rearTrack = 0.1 + 0.2;
        // The smallest 32-bit integer has no positive counterpart, so code that negates it before
        // printing the digits would overflow.
        s.drivetrain.m_upshiftPenalty = std::numeric_limits<std::int32_t>::min();
    });
    const CliRun run =
        runInProcess({QStringLiteral("show"), writePhysics(QStringLiteral("a.qvp"), set, 92),
                      QStringLiteral("--json")});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err.toStdString(), "");
    // Compared as one string, so the order of members, the indentation, the commas and the final
    // newline all count. The order is not the table's: the two power values come third and fourth,
    // ahead of most chassis values. Twelve members are null because 92 bytes hold 14 of the 26.
    EXPECT_EQ(run.out.toStdString(), "{\n"
                                     "  \"downforceCoef\": 44369,\n"
                                     "  \"mass\": -0.0,\n"
                                     "  \"humanRacePower\": 800,\n"
                                     "  \"humanQualyPower\": 800,\n"
                                     "  \"mechanicalGrip\": -524288,\n"
                                     "  \"inertiaX\": \"inf\",\n"
                                     "  \"inertiaY\": 650.0,\n"
                                     "  \"inertiaZ\": 100.0,\n"
                                     "  \"upshiftPenalty\": -2147483648,\n"
                                     "  \"frontTrack\": 1e+21,\n"
                                     "  \"rearTrack\": 0.30000000000000004,\n"
                                     "  \"downforceDragRatio\": 2.155,\n"
                                     "  \"brakingForce\": \"nan\",\n"
                                     "  \"flywheelInertia\": 0.05,\n"
                                     "  \"finalDrive\": null,\n"
                                     "  \"maxRpm\": null,\n"
                                     "  \"frontLatGrip\": null,\n"
                                     "  \"frontLongGrip\": null,\n"
                                     "  \"frontSlipAngle\": null,\n"
                                     "  \"rearLatGrip\": null,\n"
                                     "  \"rearLongGrip\": null,\n"
                                     "  \"rearSlipAngle\": null,\n"
                                     "  \"frontWeight\": null,\n"
                                     "  \"rearWeight\": null,\n"
                                     "  \"wheelbase\": null,\n"
                                     "  \"cogHeight\": null,\n"
                                     "  \"derived\": {\n"
                                     "    \"actualRacePower\": null,\n"
                                     "    \"actualQualyPower\": null,\n"
                                     "    \"maxRaceTorque\": 313,\n"
                                     "    \"maxQualyTorque\": 313,\n"
                                     "    \"easyGrip\": null,\n"
                                     "    \"easySlipAngle\": null\n"
                                     "  }\n"
                                     "}\n");
}

TEST_F(CliTest, ApplyPrintsOneChangeLineForEachValueItChanges) {
    // The factory set supplies the value on the left of each arrow, such as 255 for cogHeight and
    // 16600 for maxRpm.
    const QString exe = writeExe(QStringLiteral("gp3.exe"), factorySet());
    const CliRun run = runInProcess(
        {QStringLiteral("apply"), writePhysics(QStringLiteral("a.qvp"), appliedSet()), exe});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err.toStdString(), "");
    // The safety copy is reported first, then the changes in the order of the table's pages:
    // chassis, drivetrain, tires. So cogHeight comes second, although it is the last stored value
    // in the JSON. Five members differ and five lines are expected; a line for an unchanged value
    // would fail the test. For the mass both sides shorten to 605, which is why that line alone
    // carries the exact values in brackets.
    EXPECT_EQ(
        run.outLines(),
        QStringList({safetyCopyMadeLine(exe), "mass: 605 -> 605 (exactly 605 -> 605.0000000000001)",
                     "cogHeight: 255 -> 1e-300", "humanRacePower: 800 -> 812",
                     "maxRpm: 16600 -> 17250.5", "frontLatGrip: 1990 -> 2001.25"}));
}

} // namespace
} // namespace vantrel::test
