// Parsing any text into an int32 and a double field, checked against an
// independent reading of the same grammar (the C library's strtod and plain
// digit arithmetic), and the format -> parse round trip of the input's first
// bytes taken as an int32 and as a double.
#include "fuzz/fuzz_support.h"
#include "model/textform.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace {

using namespace vantrel;
using test::Int32Limits;

std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

std::size_t skipDigits(std::string_view text, std::size_t pos) {
    while (pos < text.size() && isDigit(text[pos])) {
        ++pos;
    }
    return pos;
}

std::size_t skipSign(std::string_view text, std::size_t pos) {
    return pos < text.size() && (text[pos] == '+' || text[pos] == '-') ? pos + 1 : pos;
}

// [+-]digits, with the value worked out in 64 bits and saturated.
std::optional<std::int32_t> expectedInt32(std::string_view text) {
    text = trimmed(text);
    const std::size_t digitsFrom = skipSign(text, 0);
    if (digitsFrom == text.size() || skipDigits(text, digitsFrom) != text.size()) {
        return std::nullopt;
    }
    constexpr long long kBeyond = 1LL << 33;
    long long magnitude = 0;
    for (char c : text.substr(digitsFrom)) {
        magnitude = std::min(kBeyond, magnitude * 10 + (c - '0'));
    }
    const long long value = text.front() == '-' ? -magnitude : magnitude;
    if (value < Int32Limits::min() || value > Int32Limits::max()) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(value);
}

// [+-](digits[.digits]|.digits)[(e|E)[+-]digits], converted by strtod; a
// value too large for a double is refused.
std::optional<double> expectedDouble(std::string_view text) {
    text = trimmed(text);
    std::size_t pos = skipSign(text, 0);
    const std::size_t mantissaFrom = pos;
    pos = skipDigits(text, pos);
    std::size_t mantissaDigits = pos - mantissaFrom;
    if (pos < text.size() && text[pos] == '.') {
        const std::size_t fractionFrom = pos + 1;
        pos = skipDigits(text, fractionFrom);
        mantissaDigits += pos - fractionFrom;
    }
    if (mantissaDigits == 0) {
        return std::nullopt;
    }
    if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
        const std::size_t exponentDigitsFrom = skipSign(text, pos + 1);
        pos = skipDigits(text, exponentDigitsFrom);
        if (pos == exponentDigitsFrom) {
            return std::nullopt;
        }
    }
    if (pos != text.size()) {
        return std::nullopt;
    }
    const std::string terminated(text);
    const double value = std::strtod(terminated.c_str(), nullptr);
    if (std::isinf(value)) {
        return std::nullopt;
    }
    return value;
}

// The double nearest to value's 15-significant-digit decimal form; nothing
// at the very top of the range, where that form lies beyond the largest
// double (1.79769313486232e+308) and is refused like any such number.
std::optional<double> roundedTo15Digits(double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.14e", value);
    const double rounded = std::strtod(buffer, nullptr);
    if (std::isinf(rounded)) {
        return std::nullopt;
    }
    return rounded;
}

void checkParse(std::string_view text) {
    const std::optional<std::int32_t> integer = parseInt32(text);
    FUZZ_CHECK(integer == expectedInt32(text));

    const std::optional<double> number = parseDouble(text);
    const std::optional<double> expected = expectedDouble(text);
    FUZZ_CHECK(number.has_value() == expected.has_value());
    // == also takes -0 for the 0 that an underflow gives
    FUZZ_CHECK(!number || *number == *expected);
}

void checkRoundTrip(std::int32_t integer, double number) {
    FUZZ_CHECK(parseInt32(formatInt32(integer)) == integer);

    const std::string shown = formatDouble(number);
    const std::optional<double> back = parseDouble(shown);
    if (!std::isfinite(number)) {
        FUZZ_CHECK(!back.has_value()); // "nan" and "inf" are shown, never taken
        return;
    }
    FUZZ_CHECK(back == roundedTo15Digits(number));
    FUZZ_CHECK(!back || formatDouble(*back) == shown);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    checkParse(std::string_view(reinterpret_cast<const char*>(data), size));
    fuzz::FuzzInput input(data, size);
    const std::int32_t integer = input.takeInt32();
    checkRoundTrip(integer, input.takeDouble());
    return 0;
}
