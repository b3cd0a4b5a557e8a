#pragma once
// Scans of a request body's JSON text that need no parsed value: the checks made before
// anything recursive touches the body, and the text of one top-level member as sent.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace dovrenik::mcp {

// Containers nested deeper than this are refused before the body is parsed: copying or
// writing out a parsed value recurses once per level.
inline constexpr int kMaxJsonNesting = 128;

// The description of a fault the parser would miss or must not meet: a NUL byte (which
// the parser takes for the end of the text) or nesting beyond kMaxJsonNesting. None when
// the text has neither.
std::optional<std::string> find_unsafe_json_text(std::string_view text);

// The text of one member of the top-level value of well-formed JSON, with the blanks
// between its tokens removed: the member named `key` of an object, or the element at
// `index` of an array. None when the value has no such member.
std::optional<std::string> top_level_member_text(std::string_view text, std::string_view key,
                                                 std::size_t index);

}  // namespace dovrenik::mcp
