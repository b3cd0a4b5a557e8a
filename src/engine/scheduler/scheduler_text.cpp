/*
 * Lower-cases the schedule's title on each call and looks for its bytes inside a title the caller
 * has already lower-cased.
 */
#include "engine/scheduler/scheduler_text.hpp"

#include <string>

#include "common/text.hpp"

namespace dovrenik::scheduler_text {

bool title_contains(std::string_view lower_title, std::string_view schedule_title) {
    const std::string lower_schedule_title = text::to_lower(schedule_title);
    return lower_title.find(lower_schedule_title) != std::string_view::npos;
}

}  // namespace dovrenik::scheduler_text
