#pragma once
// The table of key names of the script statements KEY, KEY_DOWN, KEY_UP, and the part of
// it that the hot-key settings accept.

#include <optional>
#include <string_view>

#include "engine/input/input_key.hpp"
#include "script/parse_error.hpp"

namespace dovrenik {

// The key a name gives, case-insensitive by full Unicode upper-casing, compared whole
// without trimming; none for any other text. Every key it answers has a stored code
// other than 0 (key_to_vk). Besides the hot-key names it knows a name for every key a
// recording stores (the keypad, NUMLOCK, the punctuation keys, RALT, RWIN), so converted
// recordings type the keys they recorded.
std::optional<InputKey> key_from_name(std::string_view name);

// key_from_name limited to the names hot keys accept: letters, digits, F1-F12 and the
// named keys of the main block; none for the script-only names.
std::optional<InputKey> hotkey_from_name(std::string_view name);

// key_from_name for a script statement: an unknown name adds an error at `line` that
// quotes the name as written.
std::optional<InputKey> parse_key_name(std::string_view name, std::uint64_t line,
                                       ParseErrors& errors);

}  // namespace dovrenik
