// The case mappings of the text module, over the generated tables.

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <vector>

#include "common/ascii.hpp"
#include "common/text.hpp"

namespace dovrenik::text {
namespace {

struct SimpleCase {
    char32_t from;
    char32_t to;
};

// A mapping to several code points. Readers stop at `length`, so the filler zeros are not written
// out as NUL characters.
struct ExpandedCase {
    char32_t from;
    char32_t to[3];  // unused places hold 0
    int length;
};

// Both ends are inclusive. in_ranges needs its ranges in ascending order and free of overlap,
// since it looks at a single candidate.
struct CodePointRange {
    char32_t first;
    char32_t last;
};

#include "common/case_tables.inc"

template <std::size_t Size>
constexpr bool sorted(const SimpleCase (&table)[Size]) {
    for (std::size_t index = 1; index < Size; ++index) {
        if (table[index - 1].from >= table[index].from) return false;
    }
    return true;
}
// Strict order also rules out duplicate keys, and a table that breaks it stops the build. The
// expanded tables are searched by the same binary search and need the same order, though this line
// does not test them.
static_assert(sorted(simple_upper_table) && sorted(simple_lower_table));

constexpr char32_t capital_sigma = 0x03A3;
constexpr char32_t small_sigma = 0x03C3;
constexpr char32_t final_sigma = 0x03C2;
// Marks a byte that starts no well-formed sequence; it is copied as it is.
constexpr char32_t raw_byte_flag = 0x80000000;

// The entry of a sorted table for `point`, or none.
template <typename Entry, std::size_t Size>
const Entry* find_entry(const Entry (&table)[Size], char32_t point) {
    const auto* end = std::end(table);
    const auto* found =
        std::lower_bound(std::begin(table), end, point,
                         [](const Entry& entry, char32_t key) { return entry.from < key; });
    // The search gives the first entry not below `point`, which may be a larger key or the end, so
    // both have to be ruled out.
    return (found != end && found->from == point) ? found : nullptr;
}

void append_expansion(std::string& out, const ExpandedCase& expansion) {
    for (int index = 0; index < expansion.length; ++index) append_utf8(out, expansion.to[index]);
}

bool in_ranges(const CodePointRange* first, const CodePointRange* last, char32_t point) {
    const CodePointRange* found = std::upper_bound(
        first, last, point,
        [](char32_t value, const CodePointRange& range) { return value < range.first; });
    // `found` is the first range starting beyond the point, so only the one before it can contain
    // the point. With ranges 41-5A and 61-7A, 0x5F lands on the second, steps back to the first
    // and fails against 5A.
    return found != first && point <= std::prev(found)->last;
}

bool is_cased(char32_t point) {
    return in_ranges(std::begin(cased_ranges), std::end(cased_ranges), point);
}
bool is_case_ignorable(char32_t point) {
    return in_ranges(std::begin(case_ignorable_ranges), std::end(case_ignorable_ranges), point);
}

// A capital sigma ends a word when a cased letter comes before it and none after it,
// case-ignorable characters (such as apostrophes and combining marks) skipped both ways.
bool ends_word(const std::vector<char32_t>& points, std::size_t at) {
    std::size_t before = at;
    bool cased_before = false;
    while (before > 0) {
        const char32_t point = points[--before];
        // Tested before is_cased, so a point listed in both tables is skipped rather than taken as
        // the deciding neighbour.
        if (is_case_ignorable(point)) continue;
        cased_before = is_cased(point);
        break;
    }
    // A sigma standing alone or opening a word therefore gets the ordinary small form, even when
    // no letter follows it.
    if (!cased_before) return false;
    for (std::size_t after = at + 1; after < points.size(); ++after) {
        if (is_case_ignorable(points[after])) continue;
        return !is_cased(points[after]);
    }
    return true;
}

void append_lower(std::string& out, char32_t point) {
    if (const SimpleCase* simple = find_entry(simple_lower_table, point)) {
        append_utf8(out, simple->to);
    } else if (const ExpandedCase* expansion = find_entry(expanded_lower_table, point)) {
        append_expansion(out, *expansion);
    } else {
        append_utf8(out, point);
    }
}

}  // namespace

char32_t simple_upper(char32_t point) {
    if (point < 0x80) return static_cast<unsigned char>(ascii::to_upper(static_cast<char>(point)));
    // Only the one-to-one table is consulted, so "ß" comes back as itself here, while to_upper
    // expands it.
    const SimpleCase* found = find_entry(simple_upper_table, point);
    return found ? found->to : point;
}

std::string to_upper(std::string_view text) {
    std::string out;
    // Only a starting size: U+0390 takes two bytes but expands to three code points of two bytes
    // each.
    out.reserve(text.size());
    std::size_t offset = 0;
    while (offset < text.size()) {
        const auto lead = static_cast<unsigned char>(text[offset]);
        if (lead < 0x80) {
            out.push_back(ascii::to_upper(static_cast<char>(lead)));
            ++offset;
            continue;
        }
        const Step step = decode_at(text, offset);
        if (!step.well_formed) {
            // The whole ill-formed step is copied at once, which keeps the original bytes where
            // to_valid_utf8 would replace them.
            out.append(text.substr(offset, step.length));
        } else if (const ExpandedCase* expansion = find_entry(expanded_upper_table, step.point)) {
            append_expansion(out, *expansion);
        } else {
            append_utf8(out, simple_upper(step.point));
        }
        offset += step.length;
    }
    return out;
}

std::string to_lower(std::string_view text) {
    // Decoded first: the final-sigma rule looks at the neighbours on both sides.
    std::vector<char32_t> points;
    // Enough for any input, as each byte yields at most one element.
    points.reserve(text.size());
    std::size_t offset = 0;
    while (offset < text.size()) {
        const Step step = decode_at(text, offset);
        if (step.well_formed) {
            points.push_back(step.point);
        } else {
            for (std::size_t index = 0; index < step.length; ++index) {
                // The flag lies far above 0x10FFFF, so a raw byte cannot be confused with a
                // decoded point: a stray E9 is stored as 0x800000E9, not as U+00E9. To ends_word
                // it is neither cased nor ignorable, so it bounds a word.
                points.push_back(raw_byte_flag | static_cast<unsigned char>(text[offset + index]));
            }
        }
        offset += step.length;
    }
    std::string out;
    out.reserve(text.size());
    for (std::size_t index = 0; index < points.size(); ++index) {
        const char32_t point = points[index];
        // Has to be tested first; further down, a flagged value would be encoded as if it were a
        // code point.
        if (point & raw_byte_flag) {
            out.push_back(static_cast<char>(point & 0xFF));
        } else if (point < 0x80) {
            out.push_back(ascii::to_lower(static_cast<char>(point)));
        } else if (point == capital_sigma) {
            // Handled ahead of append_lower, which sees one point without its neighbours. The
            // final letter of "ΟΔΟΣ" has a cased letter before it and nothing after, so it becomes
            // "ς"; the sigma in "ΣΟ" becomes "σ".
            append_utf8(out, ends_word(points, index) ? final_sigma : small_sigma);
        } else {
            append_lower(out, point);
        }
    }
    return out;
}

}  // namespace dovrenik::text
