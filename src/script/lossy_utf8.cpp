/*
 * Copies each sequence decode_at can read unchanged and substitutes for the rest, in one pass.
 */
#include "script/lossy_utf8.hpp"

#include "script/unicode.hpp"

namespace dovrenik {

std::string to_valid_utf8(std::string_view text) {
    std::string decoded;
    // A starting size only: U+FFFD takes three bytes, so replacements can outgrow it.
    decoded.reserve(text.size());
    for (std::size_t offset = 0; offset < text.size();) {
        const unicode::DecodedPoint point = unicode::decode_at(text, offset);
        if (point.point == unicode::invalid_code_point) {
            unicode::append_utf8(decoded, 0xFFFD);
        } else {
            decoded.append(text.substr(offset, point.length));
        }
        offset += point.length;
    }
    return decoded;
}

}  // namespace dovrenik
