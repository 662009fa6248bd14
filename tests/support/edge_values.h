// The values that break arithmetic and file formats: NaNs (with payloads),
// infinities, zeros of both signs, denormals, the ends of the double range,
// the int32 bounds and the doubles just inside and outside them, and values
// far outside every field's range. Shared by the extreme-value tests and the
// fuzz targets.
#pragma once

#include "model/fields.h"
#include "model/parameters.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <limits>

namespace vantrel::test {

using DoubleLimits = std::numeric_limits<double>;
using Int32Limits = std::numeric_limits<std::int32_t>;

inline constexpr std::array<double, 23> kEdgeDoubles{
    DoubleLimits::quiet_NaN(),
    std::bit_cast<double>(0x7FF8000000000123ull), // quiet NaN with a payload
    std::bit_cast<double>(0x7FF0000000000001ull), // signalling NaN
    std::bit_cast<double>(0xFFF8000000000000ull), // negative NaN
    DoubleLimits::infinity(),
    -DoubleLimits::infinity(),
    0.0,
    -0.0,
    DoubleLimits::denorm_min(),
    -DoubleLimits::denorm_min(),
    std::bit_cast<double>(0x000FFFFFFFFFFFFFull), // largest denormal
    DoubleLimits::min(),
    DoubleLimits::max(),
    DoubleLimits::lowest(),
    2147483648.0,  // 2^31: the first double above the int32 range
    2147483647.5,  // truncates to the int32 maximum
    -2147483649.0, // the first double below the int32 range
    -2147483648.5, // truncates to the int32 minimum
    1e300,
    -1e300,
    1e-300,
    -99999999999.0,
    20000.000000000004, // just above the Max RPM range
};

inline constexpr std::array<std::int32_t, 7> kEdgeInt32s{
    Int32Limits::min(),     Int32Limits::min() + 1, -1, 0, 65536,
    Int32Limits::max() - 1, Int32Limits::max(),
};

// A set whose every field holds an edge value; the offset picks which one
// goes where, so that across kEdgeDoubles.size() sets each double field
// meets every edge double.
inline ParameterSet edgeSet(std::size_t offset) {
    ParameterSet set;
    std::size_t next = offset;
    for (const FieldInfo& field : kFields) {
        if (field.type == ValueType::Int32) {
            writeValue(set.records(), field, kEdgeInt32s[next % kEdgeInt32s.size()]);
        } else {
            writeValue(set.records(), field, kEdgeDoubles[next % kEdgeDoubles.size()]);
        }
        ++next;
    }
    return set;
}

} // namespace vantrel::test
