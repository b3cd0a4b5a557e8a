/*
 * Walks UTF-8 text one code point at a time and, on top of that walk, trims white space, maps to
 * upper case and counts. The upper-casing and counting loops advance by the length decode_at
 * returns, which is 1 for a malformed byte, so broken input still moves forward and ends.
 * Upper-casing tries the expansion table first and then the one-to-one table; both are searched by
 * bisection and so rely on ascending `from` values. Nothing is kept between calls.
 */
#include "script/unicode.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>

#include "common/utf8.hpp"

namespace dovrenik::unicode {
namespace {

struct SimpleUpper {
    char32_t from;
    char32_t to;
};

struct ExpandedUpper {
    char32_t from;
    std::array<char32_t, 3> to;  // unused places hold 0
};

#include "script/unicode_upper_table.inc"

// Strictly ascending keys are what the binary search in simple_upper relies on; an equal pair is
// refused too, since the search would only ever reach the first of them.
constexpr bool simple_table_sorted() {
    for (std::size_t index = 1; index < std::size(simple_upper_table); ++index) {
        if (simple_upper_table[index - 1].from >= simple_upper_table[index].from) return false;
    }
    return true;
}
static_assert(simple_table_sorted());

// The top two bits decide: 0xA0 & 0xC0 is 0x80, so it continues a sequence, while 0xC2 & 0xC0 is
// 0xC0 and starts one.
constexpr bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

const ExpandedUpper* find_expansion(char32_t point) {
    const auto* end = std::end(expanded_upper_table);
    const auto* found =
        std::lower_bound(std::begin(expanded_upper_table), end, point,
                         [](const ExpandedUpper& entry, char32_t key) { return entry.from < key; });
    // lower_bound answers the first entry not below `point`, which may be the end or a larger key,
    // so both are ruled out before the entry counts as a match.
    return (found != end && found->from == point) ? found : nullptr;
}

}  // namespace

DecodedPoint decode_at(std::string_view text, std::size_t offset) {
    const utf8::Step step = utf8::decode_at(text, offset);
    if (!step.well_formed) return {};
    return {step.point, step.length};
}

void append_utf8(std::string& out, char32_t point) { utf8::append(out, point); }

// `offset` must be below text.size(), as the lead byte is read unchecked. A malformed sequence
// gives 0, because invalid_code_point is not white space.
std::size_t white_space_length_at(std::string_view text, std::size_t offset) {
    const auto lead = static_cast<unsigned char>(text[offset]);
    if (lead < 0x80) return is_white_space(lead) ? 1 : 0;
    // Every non-ASCII whitespace character starts with one of these bytes.
    if (lead != 0xC2 && lead != 0xE1 && lead != 0xE2 && lead != 0xE3) return 0;
    const DecodedPoint decoded = decode_at(text, offset);
    return is_white_space(decoded.point) ? decoded.length : 0;
}

std::size_t white_space_length_before(std::string_view text, std::size_t end) {
    if (end == 0) return 0;
    const auto last = static_cast<unsigned char>(text[end - 1]);
    if (last < 0x80) return is_white_space(last) ? 1 : 0;
    // Non-ASCII whitespace is two bytes (U+0085, U+00A0) or three bytes long.
    for (std::size_t length = 2; length <= 3; ++length) {
        if (end < length) break;
        const std::size_t start = end - length;
        // For text ending in U+3000 (E3 80 80), length 2 lands on a continuation byte and is
        // skipped; length 3 lands on E3 and decodes.
        if (is_continuation(static_cast<unsigned char>(text[start]))) continue;
        const DecodedPoint decoded = decode_at(text, start);
        // The sequence must end exactly at `end`. In C2 A0 80 the last byte is a stray: C2 decodes
        // to two bytes, not three, so nothing is taken as white space.
        return (decoded.length == length && is_white_space(decoded.point)) ? length : 0;
    }
    return 0;
}

// The answer is a view into the caller's text and lasts only as long as that storage.
std::string_view trim_white_space(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        const std::size_t length = white_space_length_at(text, begin);
        if (length == 0) break;
        begin += length;
    }
    std::size_t end = text.size();
    // Text that is all white space has `begin` at its end already, so this loop does not run and
    // the result is empty.
    while (end > begin) {
        const std::size_t length = white_space_length_before(text, end);
        if (length == 0) break;
        end -= length;
    }
    return text.substr(begin, end - begin);
}

char32_t simple_upper(char32_t point) {
    if (point < 0x80) return (point >= 'a' && point <= 'z') ? point - 0x20 : point;
    const auto* end = std::end(simple_upper_table);
    const auto* found =
        std::lower_bound(std::begin(simple_upper_table), end, point,
                         [](const SimpleUpper& entry, char32_t key) { return entry.from < key; });
    return (found != end && found->from == point) ? found->to : point;
}

std::string to_upper(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t offset = 0;
    while (offset < text.size()) {
        const auto lead = static_cast<unsigned char>(text[offset]);
        if (lead < 0x80) {
            out.push_back(static_cast<char>((lead >= 'a' && lead <= 'z') ? lead - 0x20 : lead));
            ++offset;
            continue;
        }
        const DecodedPoint decoded = decode_at(text, offset);
        // The marker value is no encodable character, so the raw byte is copied; its length of 1
        // then moves on to the next byte.
        if (decoded.point == invalid_code_point) {
            out.push_back(text[offset]);
        } else if (const ExpandedUpper* expansion = find_expansion(decoded.point)) {
            for (char32_t point : expansion->to) {
                // Skipping 0 loses no real character: a NUL in the text is ASCII and was copied
                // above.
                if (point != 0) append_utf8(out, point);
            }
        } else {
            append_utf8(out, simple_upper(decoded.point));
        }
        offset += decoded.length;
    }
    return out;
}

// A malformed byte counts as one, so "a", a lone E3 and "b" give 3.
std::size_t count_code_points(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t offset = 0; offset < text.size(); offset += decode_at(text, offset).length) {
        ++count;
    }
    return count;
}

}  // namespace dovrenik::unicode
