#pragma once
// One check of each background task of the scheduler, and the save that every change of
// the list ends with. The tasks call these in their loops; tests call them directly with
// the time and the title they choose.

#include <optional>
#include <string>

#include "bridge/event_sink.hpp"
#include "common/result.hpp"
#include "engine/scheduler/scheduler.hpp"

namespace dovrenik::scheduler_checks {

// Under the schedule store's lock: reads schedules.json, makes the unsaved changes and
// `change` on it (on the list in memory when the file is missing or had to be set aside),
// writes the result and makes it the list. So concurrent writers, in this process or
// others, never undo each other. When the change itself fails nothing is written and its
// error is answered; when the lock or the write fails, the list in memory holds the change
// and the next save makes it again.
Status apply_change(ScheduleList& list, const ScheduleChange& change);

// Takes up schedules.json when it is not the file this list last read or wrote (another
// process saved it), keeping the unsaved changes on top. A missing or unparsable file
// leaves the list alone. Each background pass and each listing begins with it.
void refresh_from_file(ScheduleList& list);

// Due time: fires every enabled schedule whose next time is not later than `now` and
// whose macro or script still loads, and disables those whose target is gone. Saves only
// when something was due; a schedule that another process changed meanwhile so that it is
// no longer due is not fired.
void check_due(ScheduleList& list, Timestamp now, EventSink& events);

// What the window-focus task remembers between checks.
struct FocusWatch {
    std::string last_seen_title;
};

// Window focus: on a new non-empty foreground title, fires every enabled window_focus
// schedule whose title it contains (ignoring case) and that has not fired in the last 30
// seconds. The clock is read only when the title has changed. Saves only when one fired.
void check_focus(ScheduleList& list, FocusWatch& watch, const std::string& title,
                 const SchedulerClock& clock, EventSink& events);

// Whether 30 whole seconds (truncated toward zero) have passed from `last_run_at` to `now`;
// true when it never ran.
bool focus_guard_passed(Timestamp now, const std::optional<Timestamp>& last_run_at);

}  // namespace dovrenik::scheduler_checks
