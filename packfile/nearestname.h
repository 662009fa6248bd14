// The name someone most likely meant when they mistyped one: the keys of
// values in packs and on the command line, the commands of vantrel-cli.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vantrel {

// The first of names nearest to typed, letters compared in any case, when
// it differs from typed by at most one edit (a letter added, left out,
// changed or swapped with its neighbour) for every three letters typed,
// and at least one; otherwise nothing.
std::optional<std::string> nearestName(std::string_view typed,
                                       std::span<const std::string_view> names);

// The nearest key of a value (fieldKey) to typed, as nearestName finds it.
std::optional<std::string> nearestKey(std::string_view typed);

} // namespace vantrel
