#pragma once
// The one table of key names, shared by the script statements KEY, KEY_DOWN, KEY_UP and
// by the hot-key settings, so both accept exactly the same names.

#include <optional>
#include <string_view>

#include "engine/input/input_key.hpp"
#include "script/parse_error.hpp"

namespace dovrenik {

// The key a name gives, case-insensitive by full Unicode upper-casing, compared whole
// without trimming; none for any other text. Every key it answers has a stored code
// other than 0 (key_to_vk).
std::optional<InputKey> key_from_name(std::string_view name);

// key_from_name for a script statement: an unknown name adds an error at `line` that
// quotes the name as written.
std::optional<InputKey> parse_key_name(std::string_view name, std::uint64_t line,
                                       ParseErrors& errors);

}  // namespace dovrenik
