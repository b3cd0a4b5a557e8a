#include "engine/scheduler/scheduler_text.hpp"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <vector>

#include "common/utf8.hpp"

namespace dovrenik::scheduler_text {
namespace {

struct SimpleLower {
    char32_t from;
    char32_t to;
};
struct ExpandedLower {
    char32_t from;
    char32_t to[3];
    int length;
};
struct CodePointRange {
    char32_t first;
    char32_t last;
};

#include "engine/scheduler/scheduler_lower_case_table.inc"

constexpr char32_t replacement_character = 0xFFFD;
constexpr char32_t capital_sigma = 0x03A3;
constexpr char32_t small_sigma = 0x03C3;
constexpr char32_t final_sigma = 0x03C2;
// Marks a byte that starts no well-formed sequence; it is copied as it is.
constexpr char32_t raw_byte_flag = 0x80000000;

using utf8::decode_at;
using Decoded = utf8::Step;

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
    for (std::size_t after = at + 1; after < points.size(); ++after) {
        if (is_case_ignorable(points[after])) continue;
        return !is_cased(points[after]);
    }
    return true;
}

void append_lower(std::string& out, char32_t point) {
    const auto* simple = std::lower_bound(
        std::begin(simple_lower_table), std::end(simple_lower_table), point,
        [](const SimpleLower& entry, char32_t value) { return entry.from < value; });
    if (simple != std::end(simple_lower_table) && simple->from == point) {
        utf8::append(out, simple->to);
        return;
    }
    for (const ExpandedLower& entry : expanded_lower_table) {
        if (entry.from != point) continue;
        for (int index = 0; index < entry.length; ++index) utf8::append(out, entry.to[index]);
        return;
    }
    utf8::append(out, point);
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
            utf8::append(out, replacement_character);
        }
        offset += decoded.length;
    }
    return out;
}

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
        if (point & raw_byte_flag) {
            out.push_back(static_cast<char>(point & 0xFF));
        } else if (point < 0x80) {
            out.push_back(static_cast<char>(point >= 'A' && point <= 'Z' ? point + 32 : point));
        } else if (point == capital_sigma) {
            utf8::append(out, ends_word(points, index) ? final_sigma : small_sigma);
        } else {
            append_lower(out, point);
        }
    }
    return out;
}

bool title_contains(std::string_view lower_title, std::string_view schedule_title) {
    const std::string lower_schedule_title = to_lower(schedule_title);
    return lower_title.find(lower_schedule_title) != std::string_view::npos;
}

}  // namespace dovrenik::scheduler_text
