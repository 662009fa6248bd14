// Shared by the fuzz targets: a check that stops the run, and typed values
// drawn from a fuzzer's bytes. A value is either one of the edge values
// (support/edge_values.h) or raw bits, so that mutations reach the
// edges at once instead of by chance.
#pragma once

#include "model/fields.h"
#include "model/parameters.h"
#include "support/edge_values.h"

#include <QByteArray>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace vantrel::fuzz {

// A broken property is a crash to libFuzzer, which then keeps the input.
[[noreturn]] inline void checkFailed(const char* what, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, what);
    std::abort();
}

#define FUZZ_CHECK(condition)                                                                      \
    ((condition) ? static_cast<void>(0)                                                            \
                 : ::vantrel::fuzz::checkFailed(#condition, __FILE__, __LINE__))

using test::kEdgeDoubles;
using test::kEdgeInt32s;

class FuzzInput {
public:
    FuzzInput(const std::uint8_t* data, std::size_t size)
        : m_data(data)
        , m_size(size) {}

    bool empty() const { return m_pos >= m_size; }

    std::uint8_t takeByte() { return empty() ? 0 : m_data[m_pos++]; }

    // A tag byte picks an edge value or raw bits that follow it.
    double takeDouble() {
        const std::uint8_t tag = takeByte();
        if (tag < kEdgeDoubles.size()) {
            return kEdgeDoubles[tag];
        }
        return std::bit_cast<double>(takeRaw<std::uint64_t>());
    }

    std::int32_t takeInt32() {
        const std::uint8_t tag = takeByte();
        if (tag < kEdgeInt32s.size()) {
            return kEdgeInt32s[tag];
        }
        return std::bit_cast<std::int32_t>(takeRaw<std::uint32_t>());
    }

    // Every field of the set, derived ones included, from the input.
    ParameterSet takeParameterSet() {
        ParameterSet set;
        for (const FieldInfo& field : kFields) {
            if (field.type == ValueType::Int32) {
                writeValue(set.records(), field, takeInt32());
            } else {
                writeValue(set.records(), field, takeDouble());
            }
        }
        return set;
    }

private:
    template <class T> T takeRaw() {
        T bits = 0;
        for (std::size_t i = 0; i < sizeof(T); ++i) {
            bits |= static_cast<T>(takeByte()) << (8 * i);
        }
        return bits;
    }

    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
};

inline QByteArray toByteArray(const std::uint8_t* data, std::size_t size) {
    return QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

} // namespace vantrel::fuzz
