/*
 * Checks at compile time that the map's widths and end agree with its entries, and sorts kExeMap
 * into the order an import reads and the order an update writes. Both orders come from positions
 * kept in the entries themselves, and the results point into kExeMap instead of copying it.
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
        end = std::max(end, e.offset + e.width);
    }
    return end == kExeMapEnd;
}
static_assert(endIsFurthestValue());

template <std::size_t N, class Position>
std::array<const ExeMapEntry*, N> orderedBy(Position position) {
    std::array<const ExeMapEntry*, N> order{};
    for (const ExeMapEntry& e : kExeMap) {
        // Positions count from 1, so position 1 fills slot 0, and an entry at 0 or below is left
        // out. A skipped position would leave a null pointer in its slot.
        if (const int p = position(e); p > 0) {
            order[static_cast<std::size_t>(p - 1)] = &e;
        }
    }
    return order;
}

} // namespace

std::array<const ExeMapEntry*, kExeReadCount> exeImportOrder() {
    return orderedBy<kExeReadCount>([](const ExeMapEntry& e) { return e.importPosition; });
}

std::array<const ExeMapEntry*, kExeWriteCount> exeUpdateOrder() {
    return orderedBy<kExeWriteCount>([](const ExeMapEntry& e) { return e.updatePosition; });
}

} // namespace vantrel
