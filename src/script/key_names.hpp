#pragma once
// The key names of the script statements KEY, KEY_DOWN and KEY_UP, which the hot-key
// settings accept as well (the table: contract/key_names.json).

#include <optional>
#include <string_view>

#include "engine/input/input_key.hpp"
#include "script/parse_error.hpp"

namespace dovrenik {

// The key a name gives, case-insensitive by full Unicode upper-casing, compared whole
// without trimming; none for any other text. Every key it answers has a stored code
// other than 0 (key_to_vk), so every name can serve as a hot key.
std::optional<InputKey> key_from_name(std::string_view name);

// key_from_name for a key statement: any other text, the "VK_0x.." form that a macro's
// conversion writes for a code without a name included, adds an error at `line` that
// quotes the text as written.
std::optional<InputKey> parse_key_name(std::string_view name, std::uint64_t line,
                                       ParseErrors& errors);

}  // namespace dovrenik
