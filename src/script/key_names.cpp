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

int hex_digit(char character) {
    if (character >= '0' && character <= '9') return character - '0';
    if (character >= 'A' && character <= 'F') return character - 'A' + 10;
    return -1;
}

// "VK_0x" and one to eight hexadecimal digits, in any letter case: the code, or none.
std::optional<std::uint32_t> code_form(std::string_view name) {
    constexpr std::string_view prefix = "VK_0X";
    const std::string upper = upper_name(name, prefix.size() + 8);
    if (upper.size() <= prefix.size() || upper.compare(0, prefix.size(), prefix) != 0) {
        return std::nullopt;
    }
    std::uint32_t code = 0;
    for (std::size_t at = prefix.size(); at < upper.size(); ++at) {
        const int digit = hex_digit(upper[at]);
        if (digit < 0) return std::nullopt;
        code = code * 16 + static_cast<std::uint32_t>(digit);
    }
    return code;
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
    // A converted recording names the keys the language has no name for by their code,
    // and its script presses the same physical keys as the macro's playback.
    if (!key) {
        if (auto code = code_form(name)) key = vk_to_key(*code);
    }
    if (!key) {
        errors.push_back(
            {line, fmt::format("不明なキー: '{}' (例: A, ENTER, CTRL, SHIFT, F1…F12)", name)});
    }
    return key;
}

}  // namespace dovrenik
