// Packs of values in JSON: export writes one, apply takes it back bit for
// bit, and a pack that is not strictly of the shape is refused naming the
// key or the line, with nothing written.
#include "cli_support.h"

#include "gamefile/gameexe.h"
#include "physfile/physfile.h"
#include "support/case_name.h"

#include <QFile>

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace vantrel::test {
namespace {

using test::PrintTo;

// Doubles whose shortest text is hard to get right, and integers at the
// bounds of their ranges, all in fields that the update accepts.
ParameterSet awkwardAcceptedSet() {
    // Fields not named below keep their factory values, so a mismatch in the tests that use this
    // set can be traced to a value chosen here.
    ParameterSet set = factorySet();
    set.chassis.m_mass = 0.1;
    // The sum is 0.30000000000000004, not 0.3. Text cut to 16 digits would read back as the
    // neighbouring double 0.3.
    set.chassis.m_downforceDragRatio = 0.1 + 0.2;
    set.chassis.m_inertiaX = 1e-300;
    set.chassis.m_inertiaY = 5e-324; // the least subnormal
    // Negative zero compares equal to 0.0, so a lost sign shows only in the text "-0.0" or in the
    // bits, and the test looks at both.
    set.chassis.m_inertiaZ = -0.0;
    // From 2^53 on, doubles are 2 apart, so this is the next one after 2^53. One wrong rounding on
    // the way lands on a different double.
    set.chassis.m_frontTrack = 9007199254740994.0;   // 2^53 + 2
    set.chassis.m_rearTrack = 1.2345678901234568e20; // shortest text: 21 digits, no point
    set.chassis.m_brakingForce = std::numeric_limits<double>::max();
    // One step below 2960, where a step is 2^-41 or about 4.5e-13. The shortest text is
    // 2959.9999999999995; with 15 digits it would collapse to 2960.
    set.chassis.m_wheelbase = std::nextafter(2960.0, 0.0);
    // These integers sit on the edge of what is accepted: downforceCoef runs from 0 to 999999, so
    // one more would be refused and the pack could not be applied.
    set.chassis.m_downforceCoef = 999999;
    set.chassis.m_mechanicalGrip = -99999999;
    set.drivetrain.m_upshiftPenalty = 65535;
    // One step above the factory final drive, so a lost last bit would write the factory value and
    // show as a difference in the mapped bytes.
    set.drivetrain.m_finalDrive = std::nextafter(5.848739496, 10.0);
    set.tires.m_frontLatGrip = 2001.25;
    return set;
}

// A member's text as it stands in a pack: "  \"key\": value".
bool holdsMember(const QByteArray& pack, const char* key, const char* value) {
    // The line break and two blanks in front and the comma behind make the match exact: "mass"
    // with 0.1 looks for a whole line, so 0.10 or 0.125 does not pass. The object's last member
    // has no comma after it and so cannot be found this way.
    return pack.contains(QByteArray("\n  \"") + key + "\": " + value + ",\n");
}

// The values travel from a physics file into source.exe, from there into a pack, and from the pack
// into gp3.exe. Both executables must then agree in their mapped bytes, which fails if the pack
// drops a value or changes a single bit of one.
TEST_F(CliTest, AnExportedPackAppliedToAnotherExecutableWritesTheSameMappedBytes) {
    // The source as an update leaves it, so that its write-only copies agree
    // with its values.
    const QString source = writeExe(QStringLiteral("source.exe"), factorySet());
    ASSERT_EQ(runCli({QStringLiteral("apply"),
                      writePhysics(QStringLiteral("set.qvp"), awkwardAcceptedSet()), source})
                  .exitCode,
              0);
    const QString pack = path(QStringLiteral("pack.json"));
    // The pack is taken from the executable and not from the physics file, so the values have
    // already been through one write and one read of the executable's fields.
    ASSERT_EQ(runCli({QStringLiteral("export"), source, pack, QStringLiteral("--json")}).exitCode,
              0);
    const QByteArray packText = readAll(pack);
    // A double with a whole value keeps a ".0" in the pack, as in 9007199254740994.0, while an
    // integer field such as mechanicalGrip is written without a point. The reader insists on that
    // difference: 800.0 for humanRacePower is refused below.
    EXPECT_TRUE(holdsMember(packText, "mass", "0.1")) << packText.toStdString();
    EXPECT_TRUE(holdsMember(packText, "inertiaY", "5e-324"));
    EXPECT_TRUE(holdsMember(packText, "inertiaZ", "-0.0"));
    EXPECT_TRUE(holdsMember(packText, "frontTrack", "9007199254740994.0"));
    EXPECT_TRUE(holdsMember(packText, "rearTrack", "123456789012345683968.0"));
    EXPECT_TRUE(holdsMember(packText, "brakingForce", "1.7976931348623157e+308"));
    EXPECT_TRUE(holdsMember(packText, "mechanicalGrip", "-99999999"));

    // The target starts from other values than the source, so a field that apply left alone would
    // keep its tuned value and be caught by the comparison.
    const QString target = writeExe(QStringLiteral("gp3.exe"), tunedSet());
    const CliRun run = runCli({QStringLiteral("apply"), pack, target});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QByteArray written = readAll(target);
    EXPECT_EQ(mappedBytes(written), mappedBytes(readAll(source)));
    // Literal offsets and bit patterns check the result without the program's own reader. Two
    // executables that were wrong in the same way would pass the comparison above but not this
    // one.
    EXPECT_EQ(doubleBitsAt(written, 1241720), 0x3FB999999999999Au); // mass 0.1
    EXPECT_EQ(doubleBitsAt(written, 1241736), 0x3FB999999999999Au); // its second copy
    EXPECT_EQ(doubleBitsAt(written, 1241752), 0x0000000000000001u); // 5e-324
    EXPECT_EQ(doubleBitsAt(written, 1241760), 0x8000000000000000u); // -0.0
    EXPECT_EQ(int32At(written, 1249664), -99999999);

    // The editor's way, through the exported physics file (which the editor
    // loads as apply does, cli_editor_parity_test.cpp), writes the same.
    const QString physics = path(QStringLiteral("out.qvp"));
    // Without --json and with a name in .qvp, export writes a physics file from the same source,
    // so both routes begin with identical values.
    ASSERT_EQ(runCli({QStringLiteral("export"), source, physics}).exitCode, 0);
    const QString throughPhysics = writeExe(QStringLiteral("other.exe"), tunedSet());
    ASSERT_EQ(runCli({QStringLiteral("apply"), physics, throughPhysics}).exitCode, 0);
    EXPECT_EQ(mappedBytes(readAll(throughPhysics)), mappedBytes(written));
}

// ---- packs written by hand, applied to a factory gp3.exe ----

struct PackCase {
    // Names the case in the test's output and must be unique within the suite.
    const char* name;
    // Written to the file as it stands, so a case controls the blanks, the escapes, the line ends
    // and even a byte order mark.
    QByteArray json;
    // Pairs of an offset and a 64-bit pattern. Patterns are used because comparing doubles would
    // let -0.0 pass for 0.0. Offsets not listed are not checked by the case.
    DoubleBits doubleBits; // at literal offsets of gp3.exe
    Int32s ints;
};

class PackTest : public CliTest, public ::testing::WithParamInterface<PackCase> {};

// Each case applies its pack to a fresh factory executable, so the values expected for keys that
// the pack leaves out or gives as null are the factory ones.
TEST_P(PackTest, WritesEachValueWithTheBitsOfItsNearestDouble) {
    const PackCase& c = GetParam();
    const QString pack = path(QStringLiteral("pack.json"));
    ASSERT_TRUE(writeAll(pack, c.json));
    const QString exe = writeExe(QStringLiteral("gp3.exe"), factorySet());
    const CliRun run = runCli({QStringLiteral("apply"), pack, exe});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QByteArray written = readAll(exe);
    expectValuesAt(written, c.doubleBits, c.ints);
}

// Max RPM is stored with two scaled copies; for the factory 16600 they come to 16800 and 17000.
// For 17000 they are about 17204.82 and 17409.64. The multiplication must stay first: 16800 /
// 16600 on its own would be an integer division giving 1, and dividing first in doubles could
// round differently.
const double kMaxRpm17000Scaled16800 = 17000.0 * 16800 / 16600;
const double kMaxRpm17000Scaled17000 = 17000.0 * 17000 / 16600;

INSTANTIATE_TEST_SUITE_P(
    Cli, PackTest,
    ::testing::Values(
        PackCase{"CorrectlyRounded",
                 "{\"mass\": 9007199254740993, \"inertiaX\": 0.1,\n"
                 " \"inertiaY\": 4.9406564584124654e-324, \"inertiaZ\": -0.0,\n"
                 " \"frontTrack\": 1e-400, \"rearTrack\": 605}",
                 {{1241720, 0x4340000000000000u}, // 2^53 + 1 ties to 2^53
                  {1241736, 0x4340000000000000u},
                  {1241744, 0x3FB999999999999Au},
                  {1241752, 0x0000000000000001u},
                  {1241760, 0x8000000000000000u},
                  {1241688, 0x0000000000000000u},
                  {1241696, 0x4082E80000000000u}}, // an integer token for a double field
                 {}},
        PackCase{"IntegersAtTheBoundsOfTheirRanges",
                 "{\"downforceCoef\": 999999, \"mechanicalGrip\": -99999999,\n"
                 " \"upshiftPenalty\": 65535, \"humanQualyPower\": -0}",
                 {},
                 {{1249672, 999999}, {1249664, -99999999}, {1249636, 65535}, {229170, 0}}},
        PackCase{"RearWeightAloneSetsTheFront",
                 "{\"rearWeight\": 60.0}",
                 {{1241592, 0x4024000000000000u}, {1241584, 0x402E000000000000u}}, // 10, 15
                 {}},
        PackCase{"NullKeepsAValueAndDerivedIsIgnored",
                 "{\"mass\": null, \"maxRpm\": 17000.0,\n"
                 " \"derived\": {\"actualRacePower\": 1.0, \"easyGrip\": \"nan\", "
                 "\"maxRaceTorque\": null}}",
                 {{1241720, 0x4082E80000000000u},
                  {1241544, 0x40D09A0000000000u},
                  {1241536, bitsOf(kMaxRpm17000Scaled16800)},
                  {1241528, bitsOf(kMaxRpm17000Scaled17000)}},
                 {}},
        PackCase{"EscapesBlanksAndAByteOrderMark",
                 "\xEF\xBB\xBF\r\n{ \"\\u006dass\" :610 ,\t\"humanRacePower\":812}\r\n",
                 {{1241720, 0x4083100000000000u}},
                 {{229163, 812}}},
        PackCase{"EmptyObjectKeepsEveryValue",
                 "{}",
                 {{1241720, 0x4082E80000000000u}, {1241592, bitsOf(11.5)}},
                 {{229163, 800}}}),
    CaseName());

// ---- refusals ----

struct PackRefusalCase {
    const char* name;
    QByteArray json;
    // Parts rather than the whole message, so that a case can leave out text between them, such as
    // the path of a file.
    std::vector<QString> reason; // parts of the message, in this order
};

class PackRefusalTest : public CliTest, public ::testing::WithParamInterface<PackRefusalCase> {};

// The snapshot is taken after the pack and the executable are written and before the first run. It
// covers the whole folder, so a safety copy or a temporary file left behind by a refused run also
// fails the test.
TEST_P(PackRefusalTest, NamesTheKeyOrTheLineAndWritesNothing) {
    const PackRefusalCase& c = GetParam();
    const QString pack = path(QStringLiteral("pack.json"));
    ASSERT_TRUE(writeAll(pack, c.json));
    const QString exe = writeExe(QStringLiteral("gp3.exe"), factorySet());
    const auto before = snapshot(m_dir.path());

    // The real run comes first. It must change nothing, so the dry run meets the same files and
    // has to give the same refusal.
    for (const bool dryRun : {false, true}) {
        QStringList arguments{QStringLiteral("apply"), pack, exe};
        if (dryRun) {
            arguments << QStringLiteral("--dry-run");
        }
        expectRefusal(runCli(arguments), pack, c.reason);
        EXPECT_EQ(snapshot(m_dir.path()), before);
    }
}

// Columns count from 1: in {"mass": 605.0,} the comma is column 15 and the brace that should have
// been a string is column 16. Integers pass two checks in turn: -2147483649 is one below the
// 32-bit range and fails as a token, while 2147483647 fits and fails only against the range 0 to
// 65535. Likewise "nan" is read as a value of a double field and refused later for not being
// finite. The long file is 70000 blanks and 2 braces, hence 70002 bytes.
INSTANTIATE_TEST_SUITE_P(
    Cli, PackRefusalTest,
    ::testing::Values(
        PackRefusalCase{"UnknownKey",
                        "{\"mass\": 605.0,\n \"massa\": 1.0}",
                        {"line 2: \"massa\" is no key of a value; did you mean \"mass\"?"}},
        PackRefusalCase{"KeyFarFromEveryKey",
                        "{\"wingAngle\": 3.0}",
                        {"line 1: \"wingAngle\" is no key of a value (vantrel-cli show --help "
                         "lists them)"}},
        PackRefusalCase{"DerivedKey",
                        "{\"actualRacePower\": 900.0}",
                        {"\"actualRacePower\" is a derived value (computed from Human Race Power "
                         "and Max RPM)"}},
        PackRefusalCase{"RepeatedKey",
                        "{\"mass\": 605.0,\n\"mass\": 610.0}",
                        {"line 2: \"mass\" is given twice"}},
        PackRefusalCase{"RepeatedDerived",
                        "{\"derived\": {}, \"derived\": {}}",
                        {"\"derived\" is given twice"}},
        PackRefusalCase{"StringForANumber",
                        "{\"mass\": \"605\"}",
                        {"\"mass\" is the string \"605\", not a number"}},
        PackRefusalCase{"TrueForANumber", "{\"mass\": true}", {"\"mass\" is true, not a number"}},
        PackRefusalCase{"FractionForAnInteger",
                        "{\"humanRacePower\": 800.0}",
                        {"\"humanRacePower\" is 800.0, not an integer"}},
        PackRefusalCase{"ExponentForAnInteger",
                        "{\"humanRacePower\": 8e2}",
                        {"\"humanRacePower\" is 8e2, not an integer"}},
        PackRefusalCase{"StringForAnInteger",
                        "{\"humanRacePower\": \"inf\"}",
                        {"\"humanRacePower\" is the string \"inf\", not an integer"}},
        PackRefusalCase{"BeyondInt32",
                        "{\"mechanicalGrip\": -2147483649}",
                        {"\"mechanicalGrip\" is -2147483649, outside the 32-bit integers"}},
        PackRefusalCase{"LargestInt32OutsideItsRange",
                        "{\"humanRacePower\": 2147483647}",
                        {"Human Race Power (humanRacePower) is 2147483647, outside its range 0 "
                         "to 65535",
                         "was not written"}},
        PackRefusalCase{"OutOfRange",
                        "{\"maxRpm\": 25000.0}",
                        {"Max RPM (maxRpm) is 25000, outside its range 0 to 20000"}},
        PackRefusalCase{"NaN", "{\"mass\": \"nan\"}", {"Mass (mass) is nan, not a finite number"}},
        PackRefusalCase{"BeyondTheDoubles",
                        "{\"mass\": -1e400}",
                        {"\"mass\" is -1e400, beyond the range of a double"}},
        PackRefusalCase{"TextAfterTheObject",
                        "{\"mass\": 605.0}\n{}",
                        {"line 2, column 1: text after the end of the object"}},
        PackRefusalCase{"TrailingComma", "{\"mass\": 605.0,}", {"column 16: expected a string"}},
        PackRefusalCase{"MissingComma",
                        "{\"mass\": 605.0 \"maxRpm\": 16600.0}",
                        {"column 16: expected ',' or '}'"}},
        PackRefusalCase{
            "LeadingZero", "{\"mass\": 0605}", {"column 10: expected a number as JSON writes it"}},
        PackRefusalCase{
            "PointWithoutFraction", "{\"mass\": 605.}", {"expected a number as JSON writes it"}},
        PackRefusalCase{"NotAnObject", "[605.0]", {"line 1, column 1: expected '{'"}},
        PackRefusalCase{"EmptyFile", "", {"expected '{'"}},
        PackRefusalCase{"NestedValue",
                        "{\"mass\": {\"value\": 605.0}}",
                        {"expected a number, a string or null"}},
        PackRefusalCase{"NestedInDerived",
                        "{\"derived\": {\"easyGrip\": [1990.0]}}",
                        {"expected a number, a string or null"}},
        PackRefusalCase{"SingleQuotes", "{'mass': 605.0}", {"expected a string"}},
        PackRefusalCase{"UnendedString", "{\"mass", {"a string that does not end"}},
        PackRefusalCase{"ControlCharacterInAString",
                        "{\"ma\tss\": 605.0}",
                        {"a control character in a string"}},
        PackRefusalCase{
            "LoneSurrogate", "{\"\\ud800\": 605.0}", {"a high surrogate without its low one"}},
        PackRefusalCase{"NotUtf8", "{\"mass\": 605.0, \"\xff\": 1}", {"not UTF-8 text"}},
        PackRefusalCase{"FarTooLong",
                        QByteArray(70000, ' ') + "{}",
                        {"70002 bytes, far too long for a pack of values"}}),
    CaseName());

TEST_F(CliTest, ExportJsonWritesWhatShowJsonPrints) {
    const QString exe = writeExe(QStringLiteral("gp3.exe"), exeWithInconsistentWeights());
    // What show prints is the reference for both passes of the loop, so the expected pack is not
    // spelled out here.
    const CliRun shown = runCli({QStringLiteral("show"), exe, QStringLiteral("--json")});
    ASSERT_EQ(shown.exitCode, 0);
    // With --json, and by the name alone.
    for (const QStringList& options : {QStringList{QStringLiteral("--json")}, QStringList{}}) {
        // The mixed case of the ending matters in the pass without --json, where the name alone
        // has to select the format.
        const QString pack = path(QStringLiteral("Pack.JSON"));
        // Clears the pack of the pass before, so that the second pass cannot succeed on a file
        // left by the first. In the first pass there is nothing to remove and the result is
        // ignored.
        QFile::remove(pack);
        const CliRun run = runCli(QStringList{QStringLiteral("export"), exe, pack} + options);
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_TRUE(run.out.isEmpty());
        EXPECT_EQ(readAll(pack), shown.out.toUtf8()); // LF line ends on every system
    }
    // The weights as the executable holds them: no weight rule, as in show.
    EXPECT_TRUE(holdsMember(readAll(path(QStringLiteral("Pack.JSON"))), "rearWeight", "52.0"));
}

// A key given as null counts as not given: of the four keys only mass, humanRacePower and inertiaY
// are counted, hence 3 of 26. Show also prints an infinite value, since it only lists what the
// pack says and writes nothing.
TEST_F(CliTest, ShowOfAPackListsTheValuesItGives) {
    const QString pack = path(QStringLiteral("pack.json"));
    ASSERT_TRUE(writeAll(pack, "{\"mass\": 610.0, \"maxRpm\": null, \"humanRacePower\": 812,\n"
                               " \"inertiaY\": \"-inf\"}"));
    const CliRun run = runCli({QStringLiteral("show"), pack});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QStringList lines = run.outLines();
    EXPECT_EQ(lines.front(),
              nativePath(pack) + QStringLiteral(": pack of values, giving 3 of the 26 values"));
    // simplified() trims the line and turns each run of blanks into one, so the width of the
    // columns does not matter. The rest of the line must match in full.
    const auto shows = [&lines](const QString& simplified) {
        return std::any_of(lines.begin(), lines.end(), [&simplified](const QString& line) {
            return line.simplified() == simplified;
        });
    };
    EXPECT_TRUE(shows(QStringLiteral("Mass 610 kg")));
    EXPECT_TRUE(shows(QStringLiteral("Max RPM absent RPM")));
    EXPECT_TRUE(shows(QStringLiteral("Y-axis Rotational Inertia -inf kg m^2")));
    // The derived torque is still printed although maxRpm is null, so a missing Max RPM must not
    // suppress it.
    EXPECT_TRUE(shows(QStringLiteral("Maximum Race Torque 318 lb ft @ 10000 RPM")));
}

} // namespace
} // namespace vantrel::test
