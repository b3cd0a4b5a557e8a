/*
 * Cuts script text without copying it, except for the upper-cased keyword and joined text, which
 * are new strings. A statement line goes through `split_cmd` first, and its rest then goes to
 * `tokens` or `split_parts`. The whitespace cutters walk by byte offset but step a whole code
 * point at a time, so no cut falls inside a multi-byte character.
 */
#include "script/script_text.hpp"

#include "common/text.hpp"

namespace dovrenik::script_text {

std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        std::size_t line_end = end;
        // The `line_end > start` test keeps the look-back inside this line, so an empty line never
        // reaches into the one before. "a\r\nb" gives "a" and "b".
        if (line_end > start && text[line_end - 1] == '\r') --line_end;
        lines.push_back(text.substr(start, line_end - start));
        start = end + 1;
    }
    return lines;
}

SplitCommand split_cmd(std::string_view trimmed_line) {
    for (std::size_t offset = 0; offset < trimmed_line.size();) {
        const std::size_t white = text::white_space_length_at(trimmed_line, offset);
        if (white != 0) {
            return {text::to_upper(trimmed_line.substr(0, offset)),
                    text::trim_white_space(trimmed_line.substr(offset + white))};
        }
        offset += text::code_point_length_at(trimmed_line, offset);
    }
    // Without whitespace the whole line is the keyword and the rest is empty, as for a bare
    // "BREAK".
    return {text::to_upper(trimmed_line), std::string_view{}};
}

std::vector<std::string_view> tokens(std::string_view rest) {
    std::vector<std::string_view> found;
    std::size_t token_start = std::string_view::npos;
    std::size_t offset = 0;
    while (offset < rest.size()) {
        const std::size_t white = text::white_space_length_at(rest, offset);
        if (white != 0) {
            if (token_start != std::string_view::npos) {
                found.push_back(rest.substr(token_start, offset - token_start));
                token_start = std::string_view::npos;
            }
            offset += white;
            continue;
        }
        if (token_start == std::string_view::npos) token_start = offset;
        offset += text::code_point_length_at(rest, offset);
    }
    if (token_start != std::string_view::npos) found.push_back(rest.substr(token_start));
    return found;
}

std::vector<std::string_view> split_parts(std::string_view rest, std::size_t max_parts) {
    std::vector<std::string_view> parts;
    if (rest.empty() || max_parts == 0) return parts;
    std::size_t part_start = 0;
    std::size_t offset = 0;
    // Stops one part short of the limit so that the remainder becomes the last part. With a limit
    // of 3, "a  b" gives "a", "" and "b"; with 2 it gives "a" and "b", because trimming drops the
    // second blank.
    while (offset < rest.size() && parts.size() + 1 < max_parts) {
        const std::size_t white = text::white_space_length_at(rest, offset);
        if (white != 0) {
            parts.push_back(rest.substr(part_start, offset - part_start));
            offset += white;
            part_start = offset;
            continue;
        }
        offset += text::code_point_length_at(rest, offset);
    }
    parts.push_back(text::trim_white_space(rest.substr(part_start)));
    return parts;
}

std::string join_with_blanks(const std::vector<std::string_view>& parts, std::size_t begin,
                             std::size_t end) {
    std::string joined;
    // `end` is exclusive and must not exceed `parts.size()`, since the index is unchecked; an
    // empty range gives an empty string.
    for (std::size_t index = begin; index < end; ++index) {
        if (index != begin) joined.push_back(' ');
        joined.append(parts[index]);
    }
    return joined;
}

}  // namespace dovrenik::script_text
