#pragma once
// The text rules of the whole program, over UTF-8: decoding that never fails, validity,
// lossy decoding of outside bytes, code-point counting, the White_Space property and
// trimming, and the full upper- and lower-case mappings (no locale tailoring), whose
// tables come from one generator (tools/generate_case_tables.pl).

#include <cstddef>
#include <string>
#include <string_view>

namespace dovrenik::text {

// The point of a step that starts no well-formed sequence.
inline constexpr char32_t invalid_code_point = 0xFFFFFFFF;

// One step of decoding: the code point and the bytes it took, or, for an ill-formed
// start, invalid_code_point and the length of the maximal ill-formed subsequence (at
// least 1), so that a walker can replace or copy it and go on.
struct Step {
    bool well_formed = false;
    char32_t point = invalid_code_point;
    std::size_t length = 1;
};

// The step starting at `offset` (which must be < text.size()). Overlong forms, surrogates
// and anything above U+10FFFF are ill-formed.
Step decode_at(std::string_view text, std::size_t offset);

// The bytes from `offset` to the next code point when text is walked one code point at a
// time: the sequence's length, or 1 for each byte of an ill-formed subsequence.
std::size_t code_point_length_at(std::string_view text, std::size_t offset);

// Whether the whole text is well-formed UTF-8 (same rules as decode_at).
bool is_valid_utf8(std::string_view text);

// Appends the encoding of `point` (a scalar value) to `out`.
void append_utf8(std::string& out, char32_t point);

// Outside bytes (a program's output, a dialog's answer, an HTTP body) as valid UTF-8:
// each maximal ill-formed subsequence becomes U+FFFD.
std::string to_valid_utf8(std::string_view bytes);

// Code points, each byte of an ill-formed subsequence counting as one.
std::size_t count_code_points(std::string_view text);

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

// Without the White_Space characters at both ends.
std::string_view trim_white_space(std::string_view text);

// Full upper-case mapping (expansions such as "ß" to "SS" included); bytes that are not
// valid UTF-8 are copied unchanged.
std::string to_upper(std::string_view text);

// The one-to-one part of the upper-case mapping for one code point (itself when it has
// none or when its upper case is more than one code point).
char32_t simple_upper(char32_t point);

// Full lower-case mapping ("İ" becomes "i̇") with the final-sigma rule; bytes that are
// not UTF-8 are copied unchanged.
std::string to_lower(std::string_view text);

}  // namespace dovrenik::text
