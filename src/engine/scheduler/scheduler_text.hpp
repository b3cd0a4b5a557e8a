#pragma once
// The text rules of the window-focus trigger: the foreground title as the outside program
// printed it (bytes that may not be UTF-8, blanks around it), and the case-insensitive
// "contains" test between that title and a schedule's title.

#include <string>
#include <string_view>

namespace dovrenik::scheduler_text {

// `bytes` as UTF-8, each maximal ill-formed subsequence replaced by U+FFFD.
std::string decode_lossy_utf8(std::string_view bytes);

// Without the Unicode White_Space characters at both ends.
std::string_view trim_white_space(std::string_view text);

// The full lower-case mapping without locale tailoring ("İ" becomes "i̇"), with the
// final-sigma rule; bytes that are not UTF-8 are copied unchanged.
std::string to_lower(std::string_view text);

// Whether the lower-cased title contains the lower-cased `schedule_title` as a contiguous
// substring. `lower_title` is to_lower(title), computed once per check by the caller.
bool title_contains(std::string_view lower_title, std::string_view schedule_title);

}  // namespace dovrenik::scheduler_text
