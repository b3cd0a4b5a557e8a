/*
 * Cuts the query into pairs, decodes both halves of each and gathers them in a map, or stops at
 * the first text that is not UTF-8. Cutting comes before decoding, so an escaped separator stays
 * part of its text: `a=1%262` gives `a` the value `1&2`.
 */
#include "mcp/query_string.hpp"

#include <fmt/format.h>

#include "common/text.hpp"

namespace dovrenik::mcp {

namespace {

int hex_value(char digit) {
    if (digit >= '0' && digit <= '9') return digit - '0';
    if (digit >= 'a' && digit <= 'f') return digit - 'a' + 10;
    if (digit >= 'A' && digit <= 'F') return digit - 'A' + 10;
    return -1;
}

std::string form_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 &&
                   hex_value(text[i + 2]) >= 0) {
            // For `%41` this is 4 * 16 + 1 = 65, an `A`. The byte may be only part of a longer
            // character, so UTF-8 can be checked only on the finished text.
            out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

Result<QueryMap> parse_query_string(std::string_view query) {
    QueryMap map;
    while (!query.empty()) {
        auto end = query.find('&');
        std::string_view pair = query.substr(0, end);
        query = end == std::string_view::npos ? std::string_view{} : query.substr(end + 1);
        if (pair.empty()) continue;
        auto equals = pair.find('=');
        std::string key = form_decode(pair.substr(0, equals));
        std::string value =
            equals == std::string_view::npos ? std::string{} : form_decode(pair.substr(equals + 1));
        // The key is checked first because the message about a bad value quotes it.
        if (!text::is_valid_utf8(key)) return make_error("invalid UTF-8 in a parameter name");
        if (!text::is_valid_utf8(value)) {
            return make_error(fmt::format("invalid UTF-8 in the value of `{}`", key));
        }
        map.insert_or_assign(std::move(key), std::move(value));
    }
    return map;
}

}  // namespace dovrenik::mcp
