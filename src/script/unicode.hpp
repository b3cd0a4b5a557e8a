#pragma once
// The little of Unicode that script text needs: UTF-8 decoding that never fails, the
// White_Space property and the full upper-case mapping.

#include <cstddef>
#include <string>
#include <string_view>

namespace dovrenik::unicode {

// A byte that does not start a well-formed UTF-8 sequence decodes as this value with a
// length of 1, so text that is not valid UTF-8 is still walked byte by byte.
inline constexpr char32_t invalid_code_point = 0xFFFFFFFF;

struct DecodedPoint {
    char32_t point = invalid_code_point;
    std::size_t length = 1;
};

// The code point starting at `offset` (which must be < text.size()).
DecodedPoint decode_at(std::string_view text, std::size_t offset);

void append_utf8(std::string& out, char32_t point);

// The Unicode White_Space property (the ideographic space U+3000 included).
constexpr bool is_white_space(char32_t point) {
    return (point >= 0x09 && point <= 0x0D) || point == 0x20 || point == 0x85 || point == 0xA0 ||
           point == 0x1680 || (point >= 0x2000 && point <= 0x200A) || point == 0x2028 ||
           point == 0x2029 || point == 0x202F || point == 0x205F || point == 0x3000;
}

// Byte length of the whitespace character at `offset`, 0 when there is none there.
std::size_t white_space_length_at(std::string_view text, std::size_t offset);

// Byte length of the whitespace character that ends at `end` (exclusive), 0 when none.
std::size_t white_space_length_before(std::string_view text, std::size_t end);

std::string_view trim_white_space(std::string_view text);

// Full upper-case mapping (expansions such as "ß" to "SS" included, no locale tailoring);
// bytes that are not valid UTF-8 are copied unchanged.
std::string to_upper(std::string_view text);

// The one-to-one part of the mapping for one code point (itself when it has none or
// when its upper case is more than one code point).
char32_t simple_upper(char32_t point);

std::size_t count_code_points(std::string_view text);

}  // namespace dovrenik::unicode
