/*
 * Measures the typed text against each candidate with a full edit-distance table and keeps the
 * closest one inside a limit that grows with the typed length. The field keys go through the same
 * search, gathered afresh on each call, so nothing is kept between calls.
 */
#include "packfile/nearestname.h"

#include "model/fields.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace vantrel {
namespace {

char lower(char c) {
    // A negative char passed straight to tolower is undefined behaviour, hence the unsigned char.
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

// The edits between a and b, a swap of neighbours counting as one.
std::size_t editDistance(std::string_view a, std::string_view b) {
    const std::size_t rows = a.size() + 1;
    const std::size_t columns = b.size() + 1;
    // Cell (i, j) holds the edits between the first i letters of a and the first j of b. The extra
    // row and column stand for empty prefixes, so empty input needs no special case.
    std::vector<std::size_t> d(rows * columns);
    const auto at = [&d, columns](std::size_t i, std::size_t j) -> std::size_t& {
        return d[i * columns + j];
    };
    for (std::size_t i = 0; i < rows; ++i) {
        at(i, 0) = i;
    }
    for (std::size_t j = 0; j < columns; ++j) {
        at(0, j) = j;
    }
    for (std::size_t i = 1; i < rows; ++i) {
        for (std::size_t j = 1; j < columns; ++j) {
            const std::size_t changed = lower(a[i - 1]) == lower(b[j - 1]) ? 0 : 1;
            at(i, j) = std::min({at(i - 1, j) + 1, at(i, j - 1) + 1, at(i - 1, j - 1) + changed});
            // "ab" against "ba" has 2 from the step above; cell (0, 0) + 1 makes it 1.
            if (i > 1 && j > 1 && lower(a[i - 1]) == lower(b[j - 2]) &&
                lower(a[i - 2]) == lower(b[j - 1])) {
                at(i, j) = std::min(at(i, j), at(i - 2, j - 2) + 1);
            }
        }
    }
    return at(rows - 1, columns - 1);
}

} // namespace

std::optional<std::string> nearestName(std::string_view typed,
                                       std::span<const std::string_view> names) {
    // Five letters allow 5 / 3 = 1 edit, six allow 2; empty text still allows 1.
    const std::size_t allowed = std::max<std::size_t>(1, typed.size() / 3);
    std::optional<std::string> nearest;
    std::size_t nearestDistance = allowed + 1;
    for (std::string_view name : names) {
        // Strictly less, so a tie keeps the earlier name.
        if (const std::size_t distance = editDistance(typed, name); distance < nearestDistance) {
            nearest = std::string(name);
            nearestDistance = distance;
        }
    }
    return nearest;
}

std::optional<std::string> nearestKey(std::string_view typed) {
    std::vector<std::string_view> keys;
    for (const FieldInfo& field : kFields) {
        keys.push_back(fieldKey(field));
    }
    return nearestName(typed, keys);
}

} // namespace vantrel
