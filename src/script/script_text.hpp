#pragma once
// How script text is cut: into lines, a line into keyword and rest, a rest into tokens
// or into a fixed number of parts. Whitespace is the Unicode White_Space set throughout.
// The views point into the caller's text.

#include <string>
#include <string_view>
#include <vector>

namespace dovrenik::script_text {

// Lines at each line feed; a carriage return right before it belongs to the break. A
// line feed at the very end starts no further line; empty text has no lines.
std::vector<std::string_view> split_lines(std::string_view text);

struct SplitCommand {
    std::string keyword;    // upper-cased by full case mapping
    std::string_view rest;  // trimmed
};

// The keyword is the text before the first whitespace character of a trimmed line.
SplitCommand split_cmd(std::string_view trimmed_line);

// The rest cut at every run of whitespace into non-empty tokens.
std::vector<std::string_view> tokens(std::string_view rest);

// The rest cut at single whitespace characters into at most `max_parts` parts (each
// whitespace character is one cut, so a double blank gives an empty part); the last part
// holds the remainder and is trimmed.
std::vector<std::string_view> split_parts(std::string_view rest, std::size_t max_parts);

// The tokens joined by single blanks.
std::string join_with_blanks(const std::vector<std::string_view>& parts, std::size_t begin,
                             std::size_t end);

}  // namespace dovrenik::script_text
