/*
 * Walks UTF-8 one sequence at a time, without state between calls. The counting, repairing and
 * whitespace functions rest on decode_at, whose step is at least one byte long, so their loops
 * advance on malformed input too. is_valid_utf8 does not call it but repeats its byte ranges, so a
 * change to the accepted ranges has to be made in both places.
 */
#include "common/text.hpp"

#include <cstdint>
#include <cstring>

namespace dovrenik::text {

bool is_valid_utf8(std::string_view text) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    std::size_t index = 0;
    while (index < size) {
        // ASCII runs are the common case; skip them eight bytes at a time.
        if (index + 8 <= size) {
            std::uint64_t block;
            // Copied because the position may be unaligned for a 64-bit read. The mask tests the
            // top bit of each byte, so byte order does not matter.
            std::memcpy(&block, bytes + index, 8);
            if ((block & 0x8080808080808080ULL) == 0) {
                index += 8;
                continue;
            }
        }
        unsigned char lead = bytes[index];
        if (lead < 0x80) {
            ++index;
            continue;
        }
        std::size_t length;
        unsigned char low = 0x80, high = 0xBF;
        // C0 and C1 could only encode points below 0x80, which already have a one-byte form, so
        // they fall through to the rejection.
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0) low = 0xA0;   // no overlong forms
            if (lead == 0xED) high = 0x9F;  // no surrogates
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
        } else {
            return false;
        }
        // Has to come before the reads below, which reach up to three bytes past the lead.
        if (index + length > size) return false;
        if (bytes[index + 1] < low || bytes[index + 1] > high) return false;
        for (std::size_t next = 2; next < length; ++next) {
            if ((bytes[index + next] & 0xC0) != 0x80) return false;
        }
        index += length;
    }
    return true;
}

Step decode_at(std::string_view text, std::size_t offset) {
    const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
    const unsigned char lead = byte(offset);
    if (lead < 0x80) return {true, lead, 1};
    std::size_t continuation = 0;
    // The allowed range of the second byte excludes overlong forms, surrogates and points
    // above U+10FFFF; later bytes are plain continuation bytes.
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
        // A stray continuation byte, C0, C1 and F5 to FF can start nothing, so each makes a
        // one-byte step of its own.
        return {false, invalid_code_point, 1};
    }
    std::size_t length = 1;
    for (std::size_t index = 0; index < continuation; ++index) {
        const std::size_t at = offset + length;
        if (at >= text.size()) return {false, invalid_code_point, length};
        const unsigned char next = byte(at);
        // The offending byte is left out of the step, so it gets its own chance as a lead: E2 82
        // 41 gives an ill-formed step of length 2, and the next step reads 41 as "A".
        if (next < lower || next > upper) return {false, invalid_code_point, length};
        // Each byte adds its low six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        point = (point << 6) | (next & 0x3F);
        ++length;
        lower = 0x80;
        upper = 0xBF;
    }
    return {true, point, length};
}

// The point is not checked: a surrogate would come out as three bytes that decode_at rejects.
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

std::size_t code_point_length_at(std::string_view text, std::size_t offset) {
    const Step step = decode_at(text, offset);
    return step.well_formed ? step.length : 1;
}

std::string to_valid_utf8(std::string_view bytes) {
    std::string out;
    // A starting size, not a limit: a lone FF becomes the three bytes of U+FFFD.
    out.reserve(bytes.size());
    for (std::size_t offset = 0; offset < bytes.size();) {
        const Step step = decode_at(bytes, offset);
        if (step.well_formed) {
            out.append(bytes.substr(offset, step.length));
        } else {
            append_utf8(out, 0xFFFD);
        }
        offset += step.length;
    }
    return out;
}

// Can differ from the count after repair: E2 82 41 counts as 3 here, while to_valid_utf8 turns it
// into two code points.
std::size_t count_code_points(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t offset = 0; offset < text.size(); ++count) {
        offset += code_point_length_at(text, offset);
    }
    return count;
}

std::size_t white_space_length_at(std::string_view text, std::size_t offset) {
    const auto lead = static_cast<unsigned char>(text[offset]);
    if (lead < 0x80) return is_white_space(lead) ? 1 : 0;
    // Every non-ASCII whitespace character starts with one of these bytes.
    if (lead != 0xC2 && lead != 0xE1 && lead != 0xE2 && lead != 0xE3) return 0;
    // These lead bytes also begin ordinary characters (E2 starts the euro sign), so the decoded
    // point decides.
    const Step step = decode_at(text, offset);
    return step.well_formed && is_white_space(step.point) ? step.length : 0;
}

std::size_t white_space_length_before(std::string_view text, std::size_t end) {
    if (end == 0) return 0;
    const auto last = static_cast<unsigned char>(text[end - 1]);
    if (last < 0x80) return is_white_space(last) ? 1 : 0;
    // Non-ASCII whitespace is two bytes (U+0085, U+00A0) or three bytes long.
    for (std::size_t length = 2; length <= 3; ++length) {
        if (end < length) break;
        const std::size_t start = end - length;
        // Still inside a sequence; its lead byte may be one further back.
        if ((static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) continue;
        const Step step = decode_at(text, start);
        // The sequence must end exactly at `end`. In C2 A0 80 the no-break space at the front is
        // followed by a stray byte, so its length 2 does not match 3 and the answer is 0.
        return (step.well_formed && step.length == length && is_white_space(step.point)) ? length
                                                                                         : 0;
    }
    return 0;
}

std::string_view trim_white_space(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        const std::size_t length = white_space_length_at(text, begin);
        if (length == 0) break;
        begin += length;
    }
    std::size_t end = text.size();
    // For text that is all whitespace the first loop has already reached the end, so this one does
    // not run and the result is empty.
    while (end > begin) {
        const std::size_t length = white_space_length_before(text, end);
        if (length == 0) break;
        end -= length;
    }
    // A view into the caller's bytes, valid only as long as they are.
    return text.substr(begin, end - begin);
}

}  // namespace dovrenik::text
