/*
 * Walks JSON text byte by byte, without building a parsed value of it, for two separate purposes.
 * One pass looks for NUL bytes and too deep nesting and copes with any text, well formed or not.
 * The other steps over the top-level members until it reaches the wanted one, then returns its
 * text without blanks. Its helpers take a position and return the one just past what they skipped,
 * which is where the next step starts.
 */
#include "mcp/json_text_scan.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace dovrenik::mcp {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::size_t skip_blanks(std::string_view text, std::size_t at) {
    while (at < text.size() && is_blank(text[at])) ++at;
    return at;
}

// The position just past the string that opens at `at` (a '"').
std::size_t skip_string(std::string_view text, std::size_t at) {
    for (++at; at < text.size(); ++at) {
        if (text[at] == '\\') {
            // The escaped character is stepped over, so `\"` does not end the string.
            ++at;
        } else if (text[at] == '"') {
            return at + 1;
        }
    }
    // After a final lone backslash `at` is one past the end, so the size is returned instead.
    return text.size();
}

// The position just past the value that starts at `at`.
std::size_t skip_value(std::string_view text, std::size_t at) {
    if (at >= text.size()) return at;
    if (text[at] == '"') return skip_string(text, at);
    if (text[at] == '{' || text[at] == '[') {
        // Both kinds of bracket share one count, and strings are skipped whole: in `[{"a":"]"},2]`
        // only the last bracket brings it back to 0.
        int depth = 0;
        while (at < text.size()) {
            char c = text[at];
            if (c == '"') {
                at = skip_string(text, at);
                continue;
            }
            if (c == '{' || c == '[') ++depth;
            if ((c == '}' || c == ']') && --depth == 0) return at + 1;
            ++at;
        }
        return at;
    }
    while (at < text.size() && !is_blank(text[at]) && text[at] != ',' && text[at] != '}' &&
           text[at] != ']') {
        ++at;
    }
    return at;
}

// Strings are copied whole, so `{"a b": 1}` becomes `{"a b":1}`.
std::string without_blanks(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (std::size_t at = 0; at < value.size();) {
        if (value[at] == '"') {
            std::size_t end = skip_string(value, at);
            out.append(value.substr(at, end - at));
            at = end;
        } else {
            if (!is_blank(value[at])) out += value[at];
            ++at;
        }
    }
    return out;
}

std::string decoded_key(std::string_view quoted) {
    if (quoted.find('\\') == std::string_view::npos) {
        return std::string(quoted.substr(1, quoted.size() - 2));
    }
    try {
        return nlohmann::json::parse(quoted).get<std::string>();
    } catch (const nlohmann::json::exception&) {
        return {};
    }
}

}  // namespace

std::optional<std::string> find_unsafe_json_text(std::string_view text) {
    int depth = 0;
    bool in_string = false;
    std::size_t line = 1;
    std::size_t line_start = 0;
    auto where = [&](std::size_t at) {
        return fmt::format("at line {} column {}", line, at - line_start + 1);
    };
    for (std::size_t at = 0; at < text.size(); ++at) {
        char c = text[at];
        if (c == '\0') return fmt::format("NUL byte {}", where(at));
        if (c == '\n') {
            ++line;
            line_start = at + 1;
        }
        if (in_string) {
            if (c == '\\') {
                // The escaped character is looked at too: an escaped NUL byte is still one.
                if (at + 1 < text.size() && text[at + 1] == '\0') {
                    return fmt::format("NUL byte {}", where(at + 1));
                }
                ++at;
            } else if (c == '"') {
                in_string = false;
            }
        } else if (c == '"') {
            in_string = true;
        } else if (c == '{' || c == '[') {
            // 128 open containers pass; the 129th is refused.
            if (++depth > kMaxJsonNesting) {
                return fmt::format("nesting deeper than the limit of {} levels {}", kMaxJsonNesting,
                                   where(at));
            }
        } else if (c == '}' || c == ']') {
            // A stray closing bracket must not take the count below zero, or deeper nesting could
            // follow unnoticed.
            if (depth > 0) --depth;
        }
    }
    return std::nullopt;
}

std::optional<std::string> top_level_member_text(std::string_view text, std::string_view key,
                                                 std::size_t index) {
    std::size_t at = skip_blanks(text, 0);
    if (at >= text.size()) return std::nullopt;
    bool object = text[at] == '{';
    if (!object && text[at] != '[') return std::nullopt;
    char closing = object ? '}' : ']';
    at = skip_blanks(text, at + 1);
    // `position` counts members passed: for index 1 of `[10, 20]`, the first round skips `10` and
    // its comma, the second returns `20`.
    for (std::size_t position = 0; at < text.size() && text[at] != closing; ++position) {
        bool wanted = !object && position == index;
        if (object) {
            std::size_t key_end = skip_string(text, at);
            // An object is matched by key alone and `index` is ignored; the first member with that
            // key is returned.
            wanted = decoded_key(text.substr(at, key_end - at)) == key;
            at = skip_blanks(text, key_end);
            if (at < text.size() && text[at] == ':') at = skip_blanks(text, at + 1);
        }
        std::size_t value_end = skip_value(text, at);
        if (wanted) return without_blanks(text.substr(at, value_end - at));
        at = skip_blanks(text, value_end);
        if (at < text.size() && text[at] == ',') at = skip_blanks(text, at + 1);
    }
    return std::nullopt;
}

}  // namespace dovrenik::mcp
