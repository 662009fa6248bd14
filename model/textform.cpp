/*
 * Converts int32 and double values to text and back with std::to_chars and std::from_chars, which
 * take no notice of the locale. Both parsers trim the text first and must use up all that remains,
 * or they return nothing. For doubles, the text is split by a grammar of its own before the
 * conversion, since from_chars alone would also take words such as "inf". The parts found there
 * are used again when the conversion leaves the double range, to tell overflow from underflow.
 */
#include "model/textform.h"

#include <array>
#include <charconv>
#include <limits>
#include <system_error>

namespace vantrel {
namespace {

// Fifteen digits bring back any decimal typed with up to 15 digits, but not each bit of a double:
// 0.1 + 0.2 is shown as 0.3.
constexpr int kSignificantDigits = 15;

std::string_view trimBlanks(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    // Text of blanks alone becomes empty, which both parsers refuse.
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

std::size_t countDigits(std::string_view text, std::size_t from) {
    std::size_t n = 0;
    while (from + n < text.size() && isDigit(text[from + n])) {
        ++n;
    }
    return n;
}

// The parts of a plain decimal number, as positions in its text.
struct DecimalSyntax {
    bool negative = false;
    std::string_view integerDigits;
    std::string_view fractionDigits;
    std::string_view exponent; // sign and digits after 'e', empty when absent
};

// "-1.5e3" splits into negative, "1", "5" and "3". The views point into the given text, so it must
// outlive them.
std::optional<DecimalSyntax> splitDecimal(std::string_view text) {
    DecimalSyntax syntax;
    std::size_t pos = 0;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        syntax.negative = text[pos] == '-';
        ++pos;
    }
    const std::size_t intDigits = countDigits(text, pos);
    syntax.integerDigits = text.substr(pos, intDigits);
    pos += intDigits;
    if (pos < text.size() && text[pos] == '.') {
        ++pos;
        const std::size_t fracDigits = countDigits(text, pos);
        syntax.fractionDigits = text.substr(pos, fracDigits);
        pos += fracDigits;
    }
    // One side of the point is enough: "5." and ".5" pass, "." does not.
    if (syntax.integerDigits.empty() && syntax.fractionDigits.empty()) {
        return std::nullopt;
    }
    if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
        const std::size_t expStart = pos + 1;
        std::size_t digitsAt = expStart;
        if (digitsAt < text.size() && (text[digitsAt] == '+' || text[digitsAt] == '-')) {
            ++digitsAt;
        }
        const std::size_t expDigits = countDigits(text, digitsAt);
        // "1e" and "1e+" are refused here; from_chars would read the 1 and stop before the 'e'.
        if (expDigits == 0) {
            return std::nullopt;
        }
        syntax.exponent = text.substr(expStart, digitsAt + expDigits - expStart);
        pos = digitsAt + expDigits;
    }
    // Catches what follows the number: "1,5" stops at the comma and "0x10" at the 'x'.
    if (pos != text.size()) {
        return std::nullopt;
    }
    return syntax;
}

// Decimal magnitude of a number whose conversion left the double range: the
// power of ten of its leading digit, saturated far beyond any double.
long long decimalMagnitude(const DecimalSyntax& syntax) {
    // Digits are taken in only while the exponent is below this bound, so it stays under ten
    // thousand million and cannot overflow, however many digits the text has.
    constexpr long long kSaturation = 1'000'000'000;
    long long exponent = 0;
    const bool negativeExponent = !syntax.exponent.empty() && syntax.exponent.front() == '-';
    for (char c : syntax.exponent) {
        if (isDigit(c) && exponent < kSaturation) {
            exponent = exponent * 10 + (c - '0');
        }
    }
    if (negativeExponent) {
        exponent = -exponent;
    }
    const auto leadingZeros = [](std::string_view digits) {
        const auto nonZero = digits.find_first_not_of('0');
        return nonZero == std::string_view::npos ? digits.size() : nonZero;
    };
    // Leading zeros must not count towards the size. "00123e400" gives 400 + 3 = 403, while
    // "0.001e-400" has no integer digit but zeros and gives -400 - 2 = -402. The caller uses just
    // the sign.
    const std::size_t intZeros = leadingZeros(syntax.integerDigits);
    if (intZeros < syntax.integerDigits.size()) {
        return exponent + static_cast<long long>(syntax.integerDigits.size() - intZeros);
    }
    return exponent - static_cast<long long>(leadingZeros(syntax.fractionDigits));
}

} // namespace

std::string formatInt32(std::int32_t value) {
    // The longest int32, -2147483648, takes 11 characters, so the conversion cannot run out of
    // room and its error code goes untested.
    std::array<char, 16> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    return std::string(buffer.data(), result.ptr);
}

std::string formatDouble(double value) {
    std::array<char, 64> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                      std::chars_format::general, kSignificantDigits);
    return std::string(buffer.data(), result.ptr);
}

std::optional<std::int32_t> parseInt32(std::string_view text) {
    text = trimBlanks(text);
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        // With the '+' gone, from_chars would take "+-5" as -5.
        if (!text.empty() && text.front() == '-') {
            return std::nullopt;
        }
    }
    if (text.empty() || (text.front() == '-' && text.size() == 1)) {
        return std::nullopt;
    }
    std::int32_t value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    // The error code catches 2147483648, the end pointer catches "12a" and "1.5".
    if (result.ec != std::errc() || result.ptr != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

std::optional<double> parseDouble(std::string_view text) {
    text = trimBlanks(text);
    // A successful split also means the text is not empty, which front() below relies on.
    const auto syntax = splitDecimal(text);
    if (!syntax) {
        return std::nullopt;
    }
    // from_chars takes no leading '+'.
    if (text.front() == '+') {
        text.remove_prefix(1);
    }
    double value = 0;
    const auto result =
        std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    // from_chars reports overflow and underflow with the same code and leaves value unchanged, so
    // the text itself has to decide: "1e400" is refused, "-1e-400" becomes -0.0.
    if (result.ec == std::errc::result_out_of_range) {
        if (decimalMagnitude(*syntax) > 0) {
            return std::nullopt; // too large for a double
        }
        return syntax->negative ? -0.0 : 0.0; // too small: it rounds to zero
    }
    if (result.ec != std::errc() || result.ptr != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

} // namespace vantrel
