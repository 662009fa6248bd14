/*
 * Checks how numbers become text for the screen and are read back from typed text. Fixed tables
 * cover formatting and parsing separately, with an empty optional for refused input. The last test
 * joins the two directions, where rounding to fifteen digits may change the value or even make it
 * unreadable.
 */
#include "model/textform.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace vantrel {
namespace {

struct FormatCase {
    double value;
    const char* text;
};

// Plain notation holds for decimal exponents from -4 to 14: 0.0001 and 999999999999999 stay plain,
// while 1e-5 and 1e15 switch to an exponent. Trailing zeros are dropped.
TEST(TextForm, DoublesShowFifteenSignificantDigitsInGeneralNotation) {
    const FormatCase cases[] = {
        {46, "46"},
        {0.05, "0.05"},
        {5.848739496, "5.848739496"},
        {-1862.9691, "-1862.9691"},
        {0, "0"},
        {-0.0, "-0"},
        {1.0 / 3, "0.333333333333333"},
        {123456789012345678.0, "1.23456789012346e+17"},
        {1e-5, "1e-05"},
        {0.0001, "0.0001"},
        {1e15, "1e+15"},
        {999999999999999.0, "999999999999999"},
        {std::numeric_limits<double>::quiet_NaN(), "nan"},
        {-std::numeric_limits<double>::infinity(), "-inf"},
    };
    for (const FormatCase& c : cases) {
        EXPECT_EQ(formatDouble(c.value), c.text) << c.text;
    }
}

TEST(TextForm, Int32ShowsAsPlainDecimal) {
    EXPECT_EQ(formatInt32(-524288), "-524288");
    EXPECT_EQ(formatInt32(std::numeric_limits<std::int32_t>::min()), "-2147483648");
    EXPECT_EQ(formatInt32(0), "0");
}

struct IntParseCase {
    const char* text;
    std::optional<std::int32_t> value;
};

// Spaces and tabs around the number are skipped, but a newline is not. The rest must be one sign
// at most and digits to the end, and a value one past either limit is refused rather than clamped.
TEST(TextForm, Int32Parsing) {
    const IntParseCase cases[] = {
        {"800", 800},
        {" \t-524288\t ", -524288},
        {"+12", 12},
        {"2147483647", 2147483647},
        {"-2147483648", std::numeric_limits<std::int32_t>::min()},
        {"2147483648", std::nullopt},
        {"-2147483649", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"-", std::nullopt},
        {"+-1", std::nullopt},
        {"1.5", std::nullopt},
        {"1e3", std::nullopt},
        {"0x10", std::nullopt},
        {"12 3", std::nullopt},
        {"\n12", std::nullopt},
    };
    for (const IntParseCase& c : cases) {
        EXPECT_EQ(parseInt32(c.text), c.value) << '"' << c.text << '"';
    }
}

struct DoubleParseCase {
    const char* text;
    std::optional<double> value;
};

// Too large and too small are treated differently: 1e400 is refused, while 1e-400 becomes zero.
TEST(TextForm, DoubleParsingTakesPlainDecimalsOnly) {
    const DoubleParseCase cases[] = {
        {"5.848739496", 5.848739496},
        {"  -4.22\t", -4.22},
        {"+46", 46},
        {"46.", 46},
        {".5", 0.5},
        {"1e3", 1000},
        {"1.5E-2", 0.015},
        {"-0", -0.0},
        {"1e-400", 0.0},
        {"-1e-400", -0.0}, // too small for a double, rounded to zero with its sign
        {"", std::nullopt},
        {" ", std::nullopt},
        {".", std::nullopt},
        {"nan", std::nullopt},
        {"inf", std::nullopt},
        {"-infinity", std::nullopt},
        {"0x1p3", std::nullopt},
        {"1,5", std::nullopt},
        {"1e", std::nullopt},
        {"1e+", std::nullopt},
        {"e5", std::nullopt},
        {"1e400", std::nullopt},
        {"--1", std::nullopt},
        {"1 2", std::nullopt},
    };
    for (const DoubleParseCase& c : cases) {
        const auto parsed = parseDouble(c.text);
        // This must stop the test on a mismatch, because the comparison below reads both
        // optionals.
        ASSERT_EQ(parsed.has_value(), c.value.has_value()) << '"' << c.text << '"';
        if (parsed) {
            // The bits are compared because 0.0 == -0.0 holds and would hide a lost sign.
            EXPECT_EQ(std::bit_cast<std::uint64_t>(*parsed), std::bit_cast<std::uint64_t>(*c.value))
                << '"' << c.text << '"';
        }
    }
}

TEST(TextForm, ShownDoublesReadBackRoundedToFifteenDigits) {
    const double seventeenDigits = 0.1 + 0.2; // 0.30000000000000004
    EXPECT_EQ(formatDouble(seventeenDigits), "0.3");
    EXPECT_EQ(parseDouble(formatDouble(seventeenDigits)), 0.3);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(*parseDouble(formatDouble(-0.0))), 0x8000000000000000u)
        << "-0 keeps its sign through the screen";
    // At fifteen digits the smallest denormal is still far nearer to itself than to zero or to its
    // neighbour, so it survives.
    const double denormal = std::numeric_limits<double>::denorm_min();
    EXPECT_EQ(parseDouble(formatDouble(denormal)), denormal);
    // The largest double is about 1.7976931348623157e+308, and fifteen digits round it up. The
    // shown text is therefore refused on reading.
    EXPECT_EQ(parseDouble(formatDouble(std::numeric_limits<double>::max())), std::nullopt)
        << "1.79769313486232e+308 lies beyond the largest double";
}

} // namespace
} // namespace vantrel
