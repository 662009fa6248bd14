// The text form of values on the editing pages, independent of the locale.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel {

// A plain signed decimal integer.
std::string formatInt32(std::int32_t value);

// General notation with 15 significant digits: the shorter of fixed and
// exponent notation, without trailing zeros (46, 0.05, 5.848739496, 1e+20).
std::string formatDouble(double value);

// Blanks and tabs around the number are ignored. An optional sign and
// decimal digits; anything beyond the int32 range is refused.
std::optional<std::int32_t> parseInt32(std::string_view text);

// Blanks and tabs around the number are ignored. A plain decimal number:
// optional sign, digits, optional point and fraction, optional exponent.
// Empty text, "nan", "inf", hexadecimal, a comma and a number too large for a
// double are refused.
std::optional<double> parseDouble(std::string_view text);

} // namespace vantrel
