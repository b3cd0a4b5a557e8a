#pragma once
// How CALL and PLAY find a stored script or macro by name: the first entry of the list,
// in its stored order (newest first), whose name equals the wanted one after full Unicode
// lower-casing of both.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/text.hpp"

namespace dovrenik {

// The id of the first entry named `name`, ignoring case; none when no entry is.
template <typename Meta>
std::optional<std::string> find_id_by_name(const std::vector<Meta>& entries,
                                           std::string_view name) {
    const std::string wanted = text::to_lower(name);
    for (const Meta& entry : entries) {
        if (text::to_lower(entry.name) == wanted) return entry.id;
    }
    return std::nullopt;
}

}  // namespace dovrenik
