#pragma once
// The "contains" test of the window-focus trigger, between the foreground title and a
// schedule's title, ignoring case.

#include <string_view>

namespace dovrenik::scheduler_text {

// Whether the lower-cased title contains the lower-cased `schedule_title` as a contiguous
// substring. `lower_title` is text::to_lower(title), computed once per check by the caller.
bool title_contains(std::string_view lower_title, std::string_view schedule_title);

}  // namespace dovrenik::scheduler_text
