/*
 * Works on UTF-8 text one code point at a time: it replaces ill-formed input, trims white space
 * and lower-cases, with a context rule for the Greek capital sigma. The public functions walk
 * their input through decode_at, which reports at least one byte per step, so the forward loops
 * always advance. They differ on ill-formed bytes: decoding replaces them, trimming stops at them
 * and lower-casing keeps them. No state outlives a call.
 */
#include "engine/scheduler_text.hpp"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <vector>

namespace dovrenik::scheduler_text {
namespace {

struct SimpleLower {
    char32_t from;
    char32_t to;
};
// A lower-case form of several code points; only the first `length` entries of `to` are written.
struct ExpandedLower {
    char32_t from;
    char32_t to[3];
    int length;
};
struct CodePointRange {
    char32_t first;
    char32_t last;
};

#include "engine/scheduler_lower_case_table.inc"

constexpr char32_t replacement_character = 0xFFFD;
constexpr char32_t capital_sigma = 0x03A3;
constexpr char32_t small_sigma = 0x03C3;
constexpr char32_t final_sigma = 0x03C2;
// Marks a byte that starts no well-formed sequence; it is copied as it is.
constexpr char32_t raw_byte_flag = 0x80000000;

// Picks the shortest form by the size of the point: 0x3C3 takes two bytes, 0xC0 | 0xF = 0xCF and
// 0x80 | 0x03 = 0x83. The point is not checked, so callers must not pass a flagged raw byte.
void append_utf8(std::string& out, char32_t point) {
    if (point < 0x80) {
        out.push_back(static_cast<char>(point));
    } else if (point < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (point >> 6)));
        out.push_back(static_cast<char>(0x80 | (point & 0x3F)));
    } else if (point < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (point >> 12)));
        out.push_back(static_cast<char>(0x80 | ((point >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (point & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (point >> 18)));
        out.push_back(static_cast<char>(0x80 | ((point >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((point >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (point & 0x3F)));
    }
}

// One step of UTF-8 decoding at `offset`: the code point and the bytes it took, or, for
// an ill-formed start, no point and the length of the maximal ill-formed subsequence.
struct Decoded {
    bool well_formed = false;
    char32_t point = 0;
    std::size_t length = 1;
};

// `offset` must lie inside `text`, since the lead byte is read without a check.
Decoded decode_at(std::string_view text, std::size_t offset) {
    const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
    const unsigned char lead = byte(offset);
    if (lead < 0x80) return {true, lead, 1};
    std::size_t continuation = 0;
    // Bounds for the next byte. Four leads narrow them for the second byte: E0 and F0 to refuse
    // overlong forms, ED to refuse surrogates, F4 to refuse points above 0x10FFFF.
    unsigned char lower = 0x80;
    unsigned char upper = 0xBF;
    char32_t point = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        continuation = 1;
        point = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        continuation = 2;
        point = lead & 0x0F;
        if (lead == 0xE0) lower = 0xA0;
        if (lead == 0xED) upper = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        continuation = 3;
        point = lead & 0x07;
        if (lead == 0xF0) lower = 0x90;
        if (lead == 0xF4) upper = 0x8F;
    } else {
        return {false, 0, 1};
    }
    std::size_t length = 1;
    for (std::size_t index = 0; index < continuation; ++index) {
        const std::size_t at = offset + length;
        if (at >= text.size()) return {false, 0, length};
        const unsigned char next = byte(at);
        // The byte that does not fit is left out of the length, so it is decoded afresh: E3 81 41
        // gives an ill-formed length of 2, then the letter A.
        if (next < lower || next > upper) return {false, 0, length};
        point = (point << 6) | (next & 0x3F);
        ++length;
        lower = 0x80;
        upper = 0xBF;
    }
    return {true, point, length};
}

// The ranges must be sorted and must not overlap: the search finds the first range starting after
// the point, so only the one before it can hold the point.
bool in_ranges(const CodePointRange* first, const CodePointRange* last, char32_t point) {
    const CodePointRange* found = std::upper_bound(
        first, last, point,
        [](char32_t value, const CodePointRange& range) { return value < range.first; });
    return found != first && point <= std::prev(found)->last;
}

bool is_cased(char32_t point) {
    return in_ranges(std::begin(cased_ranges), std::end(cased_ranges), point);
}
bool is_case_ignorable(char32_t point) {
    return in_ranges(std::begin(case_ignorable_ranges), std::end(case_ignorable_ranges), point);
}

constexpr bool is_white_space(char32_t point) {
    return (point >= 0x09 && point <= 0x0D) || point == 0x20 || point == 0x85 || point == 0xA0 ||
           point == 0x1680 || (point >= 0x2000 && point <= 0x200A) || point == 0x2028 ||
           point == 0x2029 || point == 0x202F || point == 0x205F || point == 0x3000;
}

// A capital sigma ends a word when a cased letter comes before it and none after it,
// case-ignorable characters (such as apostrophes and combining marks) skipped both ways.
bool ends_word(const std::vector<char32_t>& points, std::size_t at) {
    std::size_t before = at;
    bool cased_before = false;
    while (before > 0) {
        const char32_t point = points[--before];
        if (is_case_ignorable(point)) continue;
        cased_before = is_cased(point);
        break;
    }
    if (!cased_before) return false;
    // Reaching the end of the text, with at most ignorable characters on the way, also counts as
    // the end of a word.
    for (std::size_t after = at + 1; after < points.size(); ++after) {
        if (is_case_ignorable(points[after])) continue;
        return !is_cased(points[after]);
    }
    return true;
}

void append_lower(std::string& out, char32_t point) {
    // The binary search needs the table sorted by `from`; the expanded table is scanned in full,
    // so its order does not matter. A point in neither table is written unchanged.
    const auto* simple = std::lower_bound(
        std::begin(simple_lower_table), std::end(simple_lower_table), point,
        [](const SimpleLower& entry, char32_t value) { return entry.from < value; });
    if (simple != std::end(simple_lower_table) && simple->from == point) {
        append_utf8(out, simple->to);
        return;
    }
    for (const ExpandedLower& entry : expanded_lower_table) {
        if (entry.from != point) continue;
        for (int index = 0; index < entry.length; ++index) append_utf8(out, entry.to[index]);
        return;
    }
    append_utf8(out, point);
}

}  // namespace

std::string decode_lossy_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t offset = 0;
    while (offset < bytes.size()) {
        const Decoded decoded = decode_at(bytes, offset);
        if (decoded.well_formed) {
            out.append(bytes.substr(offset, decoded.length));
        } else {
            // One replacement stands for the whole ill-formed subsequence. A single bad byte
            // becomes three, so the result can outgrow the reserved size.
            append_utf8(out, replacement_character);
        }
        offset += decoded.length;
    }
    return out;
}

// The result is a view into the caller's bytes and is valid only as long as they are.
std::string_view trim_white_space(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        const Decoded decoded = decode_at(text, begin);
        if (!decoded.well_formed || !is_white_space(decoded.point)) break;
        begin += decoded.length;
    }
    std::size_t end = text.size();
    while (end > begin) {
        // Back to the start of the last code point: at most three continuation bytes.
        std::size_t start = end - 1;
        while (start > begin && end - start < 4 &&
               (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) {
            --start;
        }
        const Decoded decoded = decode_at(text, start);
        // The decoded point must end exactly at `end`. For the bytes 20 80 the step back lands on
        // the space, but 0 + 1 is not 2, so the stray byte and the space before it both stay.
        if (!decoded.well_formed || start + decoded.length != end ||
            !is_white_space(decoded.point)) {
            break;
        }
        end = start;
    }
    return text.substr(begin, end - begin);
}

std::string to_lower(std::string_view text) {
    // Decoded first: the final-sigma rule looks at the neighbours on both sides.
    std::vector<char32_t> points;
    // Each byte yields at most one entry, so the vector never grows past this.
    points.reserve(text.size());
    std::size_t offset = 0;
    while (offset < text.size()) {
        const Decoded decoded = decode_at(text, offset);
        if (decoded.well_formed) {
            points.push_back(decoded.point);
        } else {
            for (std::size_t index = 0; index < decoded.length; ++index) {
                points.push_back(raw_byte_flag | static_cast<unsigned char>(text[offset + index]));
            }
        }
        offset += decoded.length;
    }
    std::string out;
    out.reserve(text.size());
    for (std::size_t index = 0; index < points.size(); ++index) {
        const char32_t point = points[index];
        // Tested first, as a flagged entry is no code point: byte FF was stored as 0x800000FF and
        // goes out as FF again.
        if (point & raw_byte_flag) {
            out.push_back(static_cast<char>(point & 0xFF));
        } else if (point < 0x80) {
            out.push_back(static_cast<char>(point >= 'A' && point <= 'Z' ? point + 32 : point));
        } else if (point == capital_sigma) {
            append_utf8(out, ends_word(points, index) ? final_sigma : small_sigma);
        } else {
            append_lower(out, point);
        }
    }
    return out;
}

// `lower_title` must come from the same lower-casing, because the comparison is byte by byte. An
// empty schedule title is found in every title.
bool title_contains(std::string_view lower_title, std::string_view schedule_title) {
    const std::string lower_schedule_title = to_lower(schedule_title);
    return lower_title.find(lower_schedule_title) != std::string_view::npos;
}

}  // namespace dovrenik::scheduler_text
