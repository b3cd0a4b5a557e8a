#include "script/key_names.hpp"

#include <cstdint>
#include <string>

#include <fmt/format.h>

#include "common/text.hpp"
#include "script/key_name_table.hpp"

namespace dovrenik {
namespace {

InputKey offset_key(InputKey first, int offset) {
    return static_cast<InputKey>(static_cast<int>(first) + offset);
}

// Upper-cased by full case mapping, or empty when the text is too long to be any name:
// every code point (at most four bytes) maps to at least one, so a text of more than four
// bytes per character of the longest name is refused before any mapping.
std::string upper_name(std::string_view name, std::size_t longest) {
    if (name.empty() || name.size() > 4 * longest) return {};
    std::string upper = text::to_upper(name);
    if (upper.size() > longest) return {};
    return upper;
}

}  // namespace

std::optional<InputKey> key_from_name(std::string_view name) {
    const std::string upper = upper_name(name, key_name_table::longest_name);
    if (upper.size() == 1) {
        const char character = upper[0];
        if (character >= '0' && character <= '9')
            return offset_key(InputKey::Digit0, character - '0');
        if (character >= 'A' && character <= 'Z')
            return offset_key(InputKey::KeyA, character - 'A');
        return std::nullopt;
    }
    for (const key_name_table::NamedKey& entry : key_name_table::names) {
        if (entry.name == upper) return entry.key;
    }
    return std::nullopt;
}

std::optional<InputKey> parse_key_name(std::string_view name, std::uint64_t line,
                                       ParseErrors& errors) {
    auto key = key_from_name(name);
    if (!key) {
        errors.push_back(
            {line, fmt::format("不明なキー: '{}' (例: A, ENTER, CTRL, SHIFT, F1…F12)", name)});
    }
    return key;
}

}  // namespace dovrenik
