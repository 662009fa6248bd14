// show and diff: the values as each file holds them, the JSON read back bit
// for bit, and differences down to the last bit.
#include "cli_support.h"

#include "gamefile/gameexe.h"
#include "physfile/physfile.h"
#include "support/case_name.h"
#include "support/literal_physics_layout.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <bit>
#include <charconv>
#include <cmath>
#include <functional>
#include <limits>

namespace vantrel::test {
namespace {

using test::PrintTo;

// Doubles whose shortest text is hard to get right, and the non-finite ones.
ParameterSet awkwardSet() {
    // Each double overridden below strains the writer in its own way: the smallest subnormal, the
    // largest finite value, a negative zero, and values on both sides of the switch between fixed
    // and exponent notation. Fields not named here keep the tuned set's values, which the derived
    // figures of the JSON test rely on.
    ParameterSet set = tunedSet();
    set.chassis.m_inertiaX = 5e-324;
    set.chassis.m_inertiaY = std::numeric_limits<double>::max();
    set.chassis.m_inertiaZ = -0.0;
    set.chassis.m_frontTrack = 1e21;
    set.chassis.m_rearTrack = 1.2345678901234568e20;
    // This is 2^53 + 2, a whole number past the range in which a double holds every integer, so
    // its text must keep all 16 digits.
    set.chassis.m_brakingForce = 9007199254740994.0;
    set.chassis.m_wheelbase = -1e-7;
    set.tires.m_frontLongGrip = std::numeric_limits<double>::quiet_NaN();
    set.tires.m_rearLongGrip = std::numeric_limits<double>::infinity();
    set.tires.m_frontSlipAngle = -std::numeric_limits<double>::infinity();
    // The lowest 32-bit integer has no positive counterpart, so a writer that negates before
    // printing would overflow.
    set.drivetrain.m_upshiftPenalty = std::numeric_limits<std::int32_t>::min();
    return set;
}

// The text of a member's value in the JSON output.
std::string rawToken(const QString& json, const std::string& key) {
    // The capture runs up to a comma, a newline or a closing brace, so quoted values keep their
    // quotes. The quotes around the key stop it from matching the tail of a longer key. The first
    // match in the whole text wins, and without a match the result is an empty string.
    const QRegularExpression member(
        QStringLiteral("\"%1\": ([^,\\n}]+)").arg(QString::fromStdString(key)));
    return member.match(json).captured(1).toStdString();
}

// Doubles are read back from their text with a correctly rounding reader
// (QJsonDocument takes "-0.0" for the integer 0); integers must be JSON
// integers.
void expectJsonValue(const QJsonValue& json, const std::string& token,
                     const std::optional<Value>& expected, const std::string& key) {
    // A missing member reads as undefined, not as null, so an absent value passes only when the
    // key is written with an explicit null.
    if (!expected) {
        EXPECT_TRUE(json.isNull()) << key;
    } else if (const auto* i = std::get_if<std::int32_t>(&*expected)) {
        EXPECT_EQ(json.toInteger(-1), *i) << key;
        // The parser would also accept 812.0 as the integer 812, so the text itself must consist
        // of digits and a sign only.
        EXPECT_EQ(token.find_first_not_of("-0123456789"), std::string::npos) << key;
    } else if (const double d = std::get<double>(*expected); std::isnan(d)) {
        // JSON has no literal for NaN or the infinities, so they are expected as strings. The
        // payload of a NaN is not compared here.
        EXPECT_EQ(json.toString(), QStringLiteral("nan")) << key;
    } else if (std::isinf(d)) {
        EXPECT_EQ(json.toString(), d > 0 ? QStringLiteral("inf") : QStringLiteral("-inf")) << key;
    } else {
        // A failed ASSERT leaves only this helper, and the calling test goes on to its next field.
        ASSERT_TRUE(json.isDouble()) << key;
        // So that typed readers take it for a double, not an integer.
        EXPECT_NE(token.find_first_of(".e"), std::string::npos) << key << " " << token;
        double read = 0;
        const auto result = std::from_chars(token.data(), token.data() + token.size(), read);
        // from_chars stops at the first character it can't use, so reaching the end proves that
        // the whole token was one number.
        EXPECT_EQ(result.ptr, token.data() + token.size()) << key << " " << token;
        // Comparing bits tells -0.0 from 0.0, which == would treat as equal.
        EXPECT_EQ(bitsOf(read), bitsOf(d)) << key << " " << token;
    }
}

struct JsonCase {
    const char* name;
    bool fromExe;
    qint64 physicsBytes;      // the layout, for a physics file
    // Derived values that lack an input are written as null and don't count, so a short layout
    // shows fewer of the six.
    std::size_t derivedShown; // how many of the derived values have all their inputs
};

class ShowJsonTest : public CliTest, public ::testing::WithParamInterface<JsonCase> {};

// Writes the awkward set to an executable or a physics file, runs show on it, and compares the
// stored members first and the derived ones after. Both loops go through expectJsonValue, which
// needs the parsed value as well as the raw token.
TEST_P(ShowJsonTest, ReadsBackBitForBit) {
    const JsonCase& c = GetParam();
    const ParameterSet set = awkwardSet();
    ParameterSet expected;
    // An executable holds every stored field; a physics file those that end
    // within its length.
    qint64 held = std::numeric_limits<qint64>::max();
    QString file;
    if (c.fromExe) {
        file = writeExe(QStringLiteral("gp3.exe"), set);
        // For an executable the expectation is what the importer reads from the same file, so show
        // must agree with the import to the last bit.
        ASSERT_TRUE(ImportFromExe(file, expected.records()).ok());
    } else {
        file = writePhysics(QStringLiteral("set.qvp"), set, c.physicsBytes);
        // The whole set is expected even for a short layout; the fields past its end are turned
        // into nulls in the loop below.
        expected = set;
        held = c.physicsBytes;
    }
    const CliRun run = runCli({QStringLiteral("show"), file, QStringLiteral("--json")});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    QJsonParseError error;
    const QJsonObject json = QJsonDocument::fromJson(run.out.toUtf8(), &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << run.out.toStdString();
    // The extra member is the nested object of derived values.
    EXPECT_EQ(json.size(), static_cast<qsizetype>(std::size(kPhysicsRows)) + 1);

    for (const PhysicsRow& row : kPhysicsRows) {
        const FieldInfo& field = fieldInfo(row.id);
        const std::string key(fieldKey(field));
        ASSERT_TRUE(json.contains(QString::fromStdString(key))) << key;
        // A field ending exactly at the file's length still counts as held. With 156 of 188 bytes,
        // the last 32 bytes are missing, which are the four doubles frontWeight, rearWeight,
        // wheelbase and cogHeight.
        const std::optional<Value> value = row.offset + row.size <= held
                                               ? std::optional(readValue(expected.records(), field))
                                               : std::nullopt;
        expectJsonValue(json.value(QString::fromStdString(key)), rawToken(run.out, key), value,
                        key);
    }

    // The derived values of the tuned set's Human Race Power 812, Human Qualy
    // Power 800, Max RPM 17250.5 (high regime), front lateral grip 2001.25 and
    // rear slip angle -4.125, computed apart from the code.
    ParameterSet derived;
    // The two powers, about 817.44 and 805.36, are given as bit patterns because the comparison
    // below is exact and a rounded decimal would fail it.
    derived.drivetrain.m_actualRacePower = std::bit_cast<double>(0x40898B88A435C6B8ull);
    derived.drivetrain.m_actualQualyPower = std::bit_cast<double>(0x40892AE3F13B4975ull);
    derived.drivetrain.m_maxRaceTorque = 318;
    derived.drivetrain.m_maxQualyTorque = 313;
    derived.tires.m_easyGrip = 2001.25;
    derived.tires.m_easySlipAngle = -4.125;
    const QJsonObject derivedJson = json.value(QStringLiteral("derived")).toObject();
    // All six members are present in every case, even for an empty file; only their values become
    // null.
    EXPECT_EQ(derivedJson.size(), 6);
    std::size_t shown = 0;
    for (const FieldInfo& field : kFields) {
        if (field.stored) {
            continue;
        }
        const std::string key(fieldKey(field));
        const QJsonValue value = derivedJson.value(QString::fromStdString(key));
        // Only an explicit null is skipped. A key that is missing altogether is undefined, goes on
        // to the comparison and fails there.
        if (value.isNull()) {
            continue;
        }
        ++shown;
        expectJsonValue(value, rawToken(run.out, key), readValue(derived.records(), field), key);
    }
    // Without this count, output with every derived value null would pass the loop unnoticed.
    EXPECT_EQ(shown, c.derivedShown);
}

INSTANTIATE_TEST_SUITE_P(Cli, ShowJsonTest,
                         ::testing::Values(JsonCase{"GameExe", true, 0, 6},
                                           JsonCase{"FullPhysicsFile", false, 188, 6},
                                           JsonCase{"WithoutBlockB", false, 156, 6},
                                           JsonCase{"BaseBlockOnly", false, 92, 2},
                                           JsonCase{"EmptyPhysicsFile", false, 0, 0}),
                         CaseName());

// JSON readers take "-0" (and QJsonDocument even "-0.0") for the integer 0, so
// the sign of a zero shows only in the text itself; a whole double keeps its
// point.
TEST_F(CliTest, ShowJsonWritesANegativeZeroAsTheTokenMinusZeroPointZero) {
    ParameterSet set = factorySet();
    set.chassis.m_inertiaZ = -0.0;
    set.chassis.m_frontTrack = 0.0;
    set.chassis.m_rearTrack = 1.2345678901234568e20; // shortest in fixed notation
    set.chassis.m_brakingForce = 1e21;
    // Both files are written before the first run, and the same tokens are expected from either
    // kind.
    for (const QString& file :
         {writeExe(QStringLiteral("gp3.exe"), set), writePhysics(QStringLiteral("set.qvp"), set)}) {
        const CliRun run = runCli({QStringLiteral("show"), file, QStringLiteral("--json")});
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_EQ(rawToken(run.out, "inertiaZ"), "-0.0") << run.out.toStdString();
        EXPECT_EQ(rawToken(run.out, "frontTrack"), "0.0") << run.out.toStdString();
        EXPECT_EQ(rawToken(run.out, "mass"), "605.0");
        // Fixed notation takes 21 digits here against 22 characters for 1.2345678901234568e+20, so
        // it wins. The digits are the double's exact value, not the shortest ones padded with
        // zeros.
        EXPECT_EQ(rawToken(run.out, "rearTrack"), "123456789012345683968.0");
        // Here the exponent form is far shorter than 22 digits, and the exponent already marks it
        // as a double, so no point is added.
        EXPECT_EQ(rawToken(run.out, "brakingForce"), "1e+21");
    }
}

TEST_F(CliTest, ShowOfAnExeAppliesNoWeightRule) {
    const QString exe = writeExe(QStringLiteral("gp3.exe"), exeWithInconsistentWeights());
    const CliRun run = runCli({QStringLiteral("show"), exe, QStringLiteral("--json")});
    ASSERT_EQ(run.exitCode, 0);
    const QJsonObject json = QJsonDocument::fromJson(run.out.toUtf8()).object();
    EXPECT_EQ(json.value(QStringLiteral("frontWeight")).toDouble(), 46);
    // The weights add up to 98, not 100. An export of the same values writes 54 for the rear, as
    // the diff cases show, while show must leave the 52 as it is.
    EXPECT_EQ(json.value(QStringLiteral("rearWeight")).toDouble(), 52);
}

TEST_F(CliTest, ShowNotesBytesPastTheFullLayout) {
    const QString in = path(QStringLiteral("long.qvp"));
    ASSERT_TRUE(writeAll(in, encodePhysicsFile(factorySet().records()) + QByteArray(10, 'x')));
    const CliRun run = runCli({QStringLiteral("show"), in});
    // The surplus bytes are worth a note but are no error, so the exit code stays 0.
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.outLines().front(),
              nativePath(in) +
                  QStringLiteral(": physics file followed by 10 more bytes, which a load ignores"));
}

struct DiffCase {
    const char* name;
    // The parameters are built before any fixture exists, so a case can't hold finished paths. It
    // holds a callback instead, which writes its files through the running test and returns the
    // two paths in the order a, b.
    std::function<QStringList(const CliTest&)> files;
    // 0 when no value differs, 1 when at least one does.
    int exitCode;
    QStringList lines;
};

class DiffTest : public CliTest, public ::testing::WithParamInterface<DiffCase> {};

TEST_P(DiffTest, ListsEveryDifferingValue) {
    const CliRun run = runCli(QStringList{QStringLiteral("diff")} + GetParam().files(*this));
    EXPECT_EQ(run.exitCode, GetParam().exitCode) << run.err.toStdString();
    // Differences are a normal result: even with exit code 1 nothing may appear on the error
    // stream.
    EXPECT_TRUE(run.err.isEmpty());
    EXPECT_EQ(run.outLines(), GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(
    Cli, DiffTest,
    ::testing::Values(
        DiffCase{"SameValues",
                 [](const CliTest& t) {
                     // An executable and a physics file are compared by their values, so the
                     // different containers alone give no line.
                     return QStringList{t.writeExe(QStringLiteral("gp3.exe"), factorySet()),
                                        t.writePhysics(QStringLiteral("set.qvp"), factorySet())};
                 },
                 0,
                 {}},
        DiffCase{"ExeAsReadAgainstItsExport",
                 [](const CliTest& t) {
                     // The diff reads the executable's rear weight as stored, 52, while the export
                     // has written 100 - 46 = 54. The front weight is the same on both sides and
                     // stays out of the list.
                     const QString exe =
                         t.writeExe(QStringLiteral("gp3.exe"), exeWithInconsistentWeights());
                     const QString out = t.path(QStringLiteral("out.qvp"));
                     EXPECT_EQ(runCli({QStringLiteral("export"), exe, out}).exitCode, 0);
                     return QStringList{exe, out};
                 },
                 1,
                 {"rearWeight: 52 -> 54"}},
        DiffCase{"ShorterLayoutIsAbsent",
                 [](const CliTest& t) {
                     return QStringList{t.writePhysics(QStringLiteral("a.qvp"), factorySet(), 156),
                                        t.writePhysics(QStringLiteral("b.qvp"), factorySet())};
                 },
                 1,
                 {"frontWeight: absent -> 46", "rearWeight: absent -> 54",
                  "wheelbase: absent -> 2960", "cogHeight: absent -> 255"}},
        DiffCase{"LastBitAndNaNPayload",
                 [](const CliTest& t) {
                     const ParameterSet b = factoryWith([](ParameterSet& s) {
                         // The next double below 605 still shows as 605 in the short form, so the
                         // line has to add the exact values in parentheses. For 800 and 801 the
                         // short form suffices.
                         s.chassis.m_mass = std::nextafter(605.0, 0.0);
                         s.drivetrain.m_humanQualyPower = 801;
                         s.tires.m_rearLatGrip =
                             std::bit_cast<double>(std::uint64_t{0x7FF8'0000'0000'0001});
                     });
                     const ParameterSet a = factoryWith([](ParameterSet& s) {
                         s.tires.m_rearLatGrip = std::numeric_limits<double>::quiet_NaN();
                     });
                     return QStringList{t.writePhysics(QStringLiteral("a.qvp"), a),
                                        t.writePhysics(QStringLiteral("b.qvp"), b)};
                 },
                 1,
                 {"mass: 605 -> 605 (exactly 605 -> 604.9999999999999)",
                  "humanQualyPower: 800 -> 801",
                  "rearLatGrip: nan -> nan (exactly nan with bits 7ff8000000000000 -> nan with "
                  "bits 7ff8000000000001)"}},
        DiffCase{"InfinitiesOfPacksKeepTheirSign",
                 [](const CliTest& t) {
                     const QString a = t.path(QStringLiteral("a.json"));
                     const QString b = t.path(QStringLiteral("b.json"));
                     // Each pack holds a single key, and the fields that neither side has produce
                     // no lines.
                     EXPECT_TRUE(writeAll(a, "{\"inertiaY\": \"-inf\"}"));
                     EXPECT_TRUE(writeAll(b, "{\"inertiaY\": \"inf\"}"));
                     return QStringList{a, b};
                 },
                 1,
                 {"inertiaY: -inf -> inf"}}),
    CaseName());

TEST_F(CliTest, DiffJsonListsEachDifferenceAsShowJsonWritesItsValues) {
    // The shorter layout on side a gives nulls for the last four fields, next to two values that
    // really differ, so absent, double and integer entries all occur in one output.
    const QString a = writePhysics(QStringLiteral("a.qvp"), factorySet(), 156);
    const QString b = writePhysics(QStringLiteral("b.qvp"), factoryWith([](ParameterSet& s) {
                                       s.chassis.m_mass = 610;
                                       s.drivetrain.m_humanQualyPower = 801;
                                   }));
    const CliRun differing = runCli({QStringLiteral("diff"), a, b, QStringLiteral("--json")});
    EXPECT_EQ(differing.exitCode, 1) << differing.err.toStdString();
    // The text is compared whole, which also fixes the order of the entries, the spacing and the
    // final newline.
    EXPECT_EQ(differing.out.toStdString(),
              "{\n"
              "  \"differences\": [\n"
              "    {\"key\": \"mass\", \"a\": 605.0, \"b\": 610.0},\n"
              "    {\"key\": \"frontWeight\", \"a\": null, \"b\": 46.0},\n"
              "    {\"key\": \"rearWeight\", \"a\": null, \"b\": 54.0},\n"
              "    {\"key\": \"wheelbase\", \"a\": null, \"b\": 2960.0},\n"
              "    {\"key\": \"cogHeight\", \"a\": null, \"b\": 255.0},\n"
              "    {\"key\": \"humanQualyPower\", \"a\": 800, \"b\": 801}\n"
              "  ]\n"
              "}\n");

    const CliRun same =
        runCli({QStringLiteral("diff"), writeExe(QStringLiteral("gp3.exe"), factorySet()),
                writePhysics(QStringLiteral("c.qvp"), factorySet()), QStringLiteral("--json")});
    EXPECT_EQ(same.exitCode, 0) << same.err.toStdString();
    // Without differences the list is still written, as an empty array on one line.
    EXPECT_EQ(same.out.toStdString(), "{\n  \"differences\": []\n}\n");
}

} // namespace
} // namespace vantrel::test
