/*
 * Proves the parameter map consistent while compiling, then turns its two position columns into
 * lists of entries, one for reading and one for writing. The list builder indexes its array with
 * no checks of its own and relies on those assertions, so a wrong position in the table stops the
 * build. The lists hold pointers into kExeMap, which lives as long as the program.
 */
#include "gamefile/exemap.h"

#include "model/bytes.h"

#include <algorithm>

namespace vantrel {
namespace {

constexpr bool widthsMatchTypes() {
    for (const ExeMapEntry& e : kExeMap) {
        if (static_cast<std::size_t>(e.width) != valueWidth(fieldInfo(e.field).type)) {
            return false;
        }
    }
    return true;
}
static_assert(widthsMatchTypes(), "each offset holds its member's own width");

constexpr bool endIsFurthestValue() {
    std::int64_t end = 0;
    for (const ExeMapEntry& e : kExeMap) {
        // The entry at 1249672, 4 bytes wide, gives the furthest end, 1249676.
        end = std::max(end, e.offset + e.width);
    }
    return end == kExeMapEnd;
}
static_assert(endIsFurthestValue());

// Positions 1 to count each stand in exactly one entry; every other entry
// has none (0), so that the orders below leave no gap and take no entry twice.
constexpr bool eachPositionOnce(int ExeMapEntry::*position, std::size_t count) {
    for (const ExeMapEntry& e : kExeMap) {
        if (e.*position < 0 || static_cast<std::size_t>(e.*position) > count) {
            return false;
        }
    }
    // The range check alone would let two entries share a position and leave another unfilled, a
    // null pointer in the order.
    for (std::size_t p = 1; p <= count; ++p) {
        const auto holders =
            std::count_if(kExeMap.begin(), kExeMap.end(), [&](const ExeMapEntry& e) {
                return static_cast<std::size_t>(e.*position) == p;
            });
        if (holders != 1) {
            return false;
        }
    }
    return true;
}
static_assert(eachPositionOnce(&ExeMapEntry::importPosition, kStoredFieldCount),
              "the import reads each position once");
static_assert(eachPositionOnce(&ExeMapEntry::updatePosition, kExeWriteCount),
              "the update writes each position once");

template <std::size_t N, class Position>
std::array<const ExeMapEntry*, N> orderedBy(Position position) {
    std::array<const ExeMapEntry*, N> order{};
    for (const ExeMapEntry& e : kExeMap) {
        // The mass copy at 1241736 has import position 0 and is skipped there; its update position
        // 3 puts it at index 2.
        if (const int p = position(e); p > 0) {
            order[static_cast<std::size_t>(p - 1)] = &e;
        }
    }
    return order;
}

} // namespace

std::array<const ExeMapEntry*, kStoredFieldCount> exeImportOrder() {
    return orderedBy<kStoredFieldCount>([](const ExeMapEntry& e) { return e.importPosition; });
}

std::array<const ExeMapEntry*, kExeWriteCount> exeUpdateOrder() {
    return orderedBy<kExeWriteCount>([](const ExeMapEntry& e) { return e.updatePosition; });
}

} // namespace vantrel
