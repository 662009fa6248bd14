// Little-endian encoding of the two value types of the file formats, right
// on hosts of either byte order.
#pragma once

#include "model/fields.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace vantrel {

inline constexpr std::size_t valueWidth(ValueType type) {
    return type == ValueType::Int32 ? sizeof(std::int32_t) : sizeof(double);
}

// Shifting the value's bits, instead of copying its memory, makes the result independent of the
// host: the int32 605 (0x25D) is stored as 5D 02 00 00.
template <class T> void storeLittleEndian(char* destination, T value) {
    using Bits = std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>;
    const auto bits = std::bit_cast<Bits>(value);
    for (std::size_t i = 0; i < sizeof(T); ++i) {
        destination[i] = static_cast<char>((bits >> (8 * i)) & 0xFF);
    }
}

template <class T> T loadLittleEndian(const char* source) {
    using Bits = std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>;
    Bits bits = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i) {
        // Going through unsigned char keeps a byte of 0x80 or more from being sign-extended over
        // the higher bits.
        bits |= static_cast<Bits>(static_cast<unsigned char>(source[i])) << (8 * i);
    }
    return std::bit_cast<T>(bits);
}

// The alternative held by value decides the width, so destination needs room for 4 bytes of an
// int32 or 8 of a double.
inline void storeValue(char* destination, Value value) {
    std::visit([destination](auto v) { storeLittleEndian(destination, v); }, value);
}

inline Value loadValue(const char* source, ValueType type) {
    if (type == ValueType::Int32) {
        return loadLittleEndian<std::int32_t>(source);
    }
    return loadLittleEndian<double>(source);
}

} // namespace vantrel
