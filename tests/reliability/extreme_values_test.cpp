// Physics files and executables holding NaN (with payloads), infinities,
// denormals, the int32 extremes and values far outside the ranges: every
// value is taken and written back bit for bit, the derived values are
// computed without undefined behaviour, and what cannot be read back from
// its shown text is refused, never turned into another number.
#include "gamefile/exemap.h"
#include "gamefile/gameexe.h"
#include "model/bytes.h"
#include "model/derived.h"
#include "model/fields.h"
#include "model/textform.h"
#include "physfile/physfile.h"
#include "support/edge_values.h"
#include "support/literal_exe_map.h"
#include "support/literal_physics_layout.h"
#include "support/scratch_dir.h"
#include "support/synthetic_exe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vantrel::test {
namespace {

// As many sets as it takes for every double field to meet every edge value.
constexpr std::size_t kEdgeSetCount = kEdgeDoubles.size();

TEST(ExtremeValues, PhysicsFileKeepsEveryBitThroughSaveAndLoad) {
    ScratchDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("edges.qvp"));
    for (std::size_t s = 0; s < kEdgeSetCount; ++s) {
        SCOPED_TRACE(testing::Message() << "edge set " << s);
        const ParameterSet saved = edgeSet(s);
        ASSERT_TRUE(SavePhysicsFile(path, saved.records()).ok());
        ParameterSet loaded = edgeSet(s + 1);
        ASSERT_TRUE(LoadPhysicsFile(path, loaded.records()).ok());
        // The encoding is the 26 stored values' own bits, NaN payloads included.
        const QByteArray data = readAll(path);
        ASSERT_EQ(data.size(), 188);
        for (const PhysicsRow& row : kPhysicsRows) {
            const FieldInfo& field = fieldInfo(row.id);
            const Value inFile = row.size == 4 ? Value{int32At(data, row.offset)}
                                               : Value{doubleAt(data, row.offset)};
            EXPECT_TRUE(sameBits(inFile, readValue(saved.records(), field)))
                << field.member << " at " << row.offset;
        }
        EXPECT_EQ(encodePhysicsFile(loaded.records()), data);
    }
}

TEST(ExtremeValues, ExecutableKeepsEveryUnconvertedBitThroughImportAndUpdate) {
    ScratchDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("gp3.exe"));
    for (std::size_t s = 0; s < kEdgeSetCount; ++s) {
        SCOPED_TRACE(testing::Message() << "edge set " << s);
        QByteArray image = SyntheticExe().bytes();
        patchImage(image, edgeSet(s).records());
        ASSERT_TRUE(writeAll(path, image));

        ParameterSet imported = factorySet();
        ASSERT_TRUE(ImportFromExe(path, imported.records()).ok());
        const int slider = refreshDerivedInRecords(imported.records());
        EXPECT_GE(slider, kWeightSliderMin);
        EXPECT_LE(slider, kWeightSliderMax);
        ASSERT_TRUE(UpdateExe(path, imported.records()).ok());

        const QByteArray updated = readAll(path);
        ASSERT_EQ(updated.size(), image.size());
        for (const ExeRow& row : kExeRows) {
            if (row.importPosition != 0 && row.conversion == ExeConversion::None) {
                EXPECT_EQ(updated.mid(row.offset, row.width), image.mid(row.offset, row.width))
                    << fieldInfo(row.id).member << " at " << row.offset;
            }
        }
    }
}

// The weights pass through the scale of 25: a NaN stays a NaN, an infinity
// an infinity, and a file value too large for percent becomes an infinity,
// as the arithmetic gives.
TEST(ExtremeValues, WeightScaleFollowsTheArithmetic) {
    struct Case {
        double file;
        double percent;
    };
    const Case cases[] = {
        {kEdgeDoubles[0], DoubleLimits::quiet_NaN()},
        {DoubleLimits::infinity(), DoubleLimits::infinity()},
        {-DoubleLimits::infinity(), -DoubleLimits::infinity()},
        {DoubleLimits::max(), DoubleLimits::infinity()},
        {DoubleLimits::denorm_min(), DoubleLimits::denorm_min() / 25 * 100},
        {1e300, 1e300 / 25 * 100},
    };
    for (const Case& c : cases) {
        const QByteArray image =
            SyntheticExe().putDouble(importOffsetOf(FieldId::frontWeight), c.file).bytes();
        ParameterSet imported;
        ASSERT_TRUE(importFromImage(image, QStringLiteral("gp3.exe"), imported.records()).ok());
        const double percent = imported.chassis.m_frontWeight;
        EXPECT_TRUE(std::isnan(c.percent) ? std::isnan(percent) : sameBits(percent, c.percent))
            << c.file;
    }
}

// What the pages show of each value, and what they take back from it.
TEST(ExtremeValues, ShownTextOfNonFiniteValuesIsRefusedOnReadBack) {
    for (double value : kEdgeDoubles) {
        const std::string shown = formatDouble(value);
        SCOPED_TRACE(shown);
        EXPECT_FALSE(shown.empty());
        const std::optional<double> back = parseDouble(shown);
        if (!std::isfinite(value)) {
            EXPECT_EQ(back, std::nullopt);
        } else if (value != DoubleLimits::max() && value != DoubleLimits::lowest()) {
            ASSERT_TRUE(back.has_value());
            EXPECT_EQ(formatDouble(*back), shown);
        }
    }
    for (std::int32_t value : kEdgeInt32s) {
        EXPECT_EQ(parseInt32(formatInt32(value)), value);
    }
}

// Every derived computation on the edge sets: no undefined behaviour (the
// sanitizer build checks it), the torques truncated from finite values, and
// the slider inside its range.
TEST(ExtremeValues, DerivedValuesAreComputedForEveryEdgeSet) {
    for (std::size_t s = 0; s < kEdgeSetCount; ++s) {
        SCOPED_TRACE(testing::Message() << "edge set " << s);
        ParameterSet set = edgeSet(s);
        recalcFromActualPowerInRecord(set.drivetrain);
        optimizeFinalDriveInRecord(set.drivetrain);
        applyEasyGripInRecord(set.tires);
        applyEasySlipAngleInRecord(set.tires);
        applySliderWeightInRecord(set.chassis, kWeightSliderMax);
        const int slider = refreshDerivedInRecords(set.records());
        EXPECT_GE(slider, kWeightSliderMin);
        EXPECT_LE(slider, kWeightSliderMax);
        EXPECT_EQ(set.drivetrain.m_maxRaceTorque,
                  torqueOfHumanPower(set.drivetrain.m_humanRacePower));
    }
}

} // namespace
} // namespace vantrel::test
