#include "engine/scheduler/scheduler_checks.hpp"

#include <cstdio>
#include <utility>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "common/text.hpp"
#include "engine/scheduler/scheduler_text.hpp"
#include "storage/macro_store.hpp"
#include "storage/schedule_store.hpp"
#include "storage/schema_json.hpp"
#include "storage/script_store.hpp"

namespace dovrenik::scheduler_checks {
namespace {

void print_line(const std::string& line) {
    const std::string with_end = line + "\n";
    std::fputs(with_end.c_str(), stderr);
}

bool target_loads(const Schedule& schedule) {
    // Only whether it loads counts; the record itself is not needed.
    if (schedule.target_type == ScheduleTargetType::Script) {
        return script_store::load_script(schedule.target_id).ok();
    }
    return macro_store::load_macro(schedule.target_id).ok();
}

Schedule* find_first(std::vector<Schedule>& schedules, std::string_view id) {
    for (Schedule& schedule : schedules) {
        if (schedule.id == id) return &schedule;
    }
    return nullptr;
}

void send_triggered(EventSink& events, const Schedule& schedule) {
    ScheduleTriggeredPayload payload{schedule.id, schedule.target_type, schedule.target_id,
                                     schedule.speed, schedule.loop_count};
    events.emit(triggered_event, write_json(payload, JsonStyle::Compact));
}

}  // namespace

Status save_list(ScheduleList& list) {
    auto lock = TRY(schedule_store::lock_for_write());
    std::vector<Schedule> copy;
    std::uint64_t change_count = 0;
    {
        std::lock_guard guard(list.mutex);
        change_count = list.change_count;
        // A save that ran while this one waited for the store lock may have written
        // exactly this list already.
        if (change_count == list.saved_count.load()) return {};
        copy = list.schedules;
    }
    TRY_STATUS(schedule_store::save_all(lock, copy));
    list.saved_count.store(change_count);
    return {};
}

void check_due(ScheduleList& list, Timestamp now, EventSink& events) {
    std::vector<Schedule> due;
    {
        std::lock_guard guard(list.mutex);
        for (const Schedule& schedule : list.schedules) {
            if (schedule.enabled && schedule.next_run_at && *schedule.next_run_at <= now) {
                due.push_back(schedule);
            }
        }
    }
    if (due.empty()) return;

    std::vector<std::string> failed;
    std::vector<const Schedule*> triggered;
    for (const Schedule& schedule : due) {
        if (target_loads(schedule)) {
            triggered.push_back(&schedule);
        } else {
            print_line(fmt::format(
                "[scheduler] ターゲットが見つかりません。スケジュールを無効化: {}", schedule.id));
            failed.push_back(schedule.id);
        }
    }

    std::vector<std::string> unreachable;
    {
        std::lock_guard guard(list.mutex);
        // Schedules are found again by id: commands may have changed the list meanwhile.
        for (const std::string& id : failed) {
            if (Schedule* schedule = find_first(list.schedules, id)) schedule->enabled = false;
        }
        for (const Schedule* copy : triggered) {
            send_triggered(events, *copy);
            Schedule* schedule = find_first(list.schedules, copy->id);
            if (schedule == nullptr) continue;
            schedule->last_run_at = now;
            if (std::holds_alternative<schedule_trigger::Once>(schedule->trigger)) {
                schedule->next_run_at.reset();
                schedule->enabled = false;
            } else if (const auto* interval =
                           std::get_if<schedule_trigger::Interval>(&schedule->trigger)) {
                // Measured from this check: missed periods are not caught up.
                schedule->next_run_at = add_seconds(now, interval->interval_secs);
                if (!schedule->next_run_at) {
                    // Only a hand-edited file can hold such an interval; a next time
                    // past the year 9999 could not be written and read back.
                    schedule->enabled = false;
                    unreachable.push_back(schedule->id);
                }
            }
        }
        ++list.change_count;
    }
    for (const std::string& id : unreachable) {
        print_line(
            fmt::format("[scheduler] 次回実行時刻が表せないためスケジュールを無効化: {}", id));
    }
    // A failed save is retried by the next one; the list in memory holds the change.
    (void)save_list(list);
}

bool focus_guard_passed(Timestamp now, const std::optional<Timestamp>& last_run_at) {
    if (!last_run_at) return true;
    // Whole seconds of now - last, truncated toward zero, are 30 or more exactly when the
    // difference is at least 30 s; a last run in the future gives a negative difference.
    const std::int64_t seconds = now.seconds - last_run_at->seconds;
    if (seconds > 30) return true;
    if (seconds < 30) return false;
    return now.nanoseconds >= last_run_at->nanoseconds;
}

void check_focus(ScheduleList& list, FocusWatch& watch, const std::string& title,
                 const SchedulerClock& clock, EventSink& events) {
    // An unreadable title is no change: A, then nothing, then A again fires nothing.
    if (title.empty() || title == watch.last_seen_title) return;
    watch.last_seen_title = title;
    const Timestamp now = clock();
    const std::string lower_title = text::to_lower(title);

    bool fired = false;
    {
        std::lock_guard guard(list.mutex);
        for (Schedule& schedule : list.schedules) {
            if (!schedule.enabled) continue;
            const auto* focus = std::get_if<schedule_trigger::WindowFocus>(&schedule.trigger);
            if (focus == nullptr || focus->title.empty()) continue;
            if (!scheduler_text::title_contains(lower_title, focus->title)) continue;
            if (!focus_guard_passed(now, schedule.last_run_at)) continue;
            send_triggered(events, schedule);
            schedule.last_run_at = now;
            fired = true;
        }
        if (fired) ++list.change_count;
    }
    if (fired) (void)save_list(list);
}

}  // namespace dovrenik::scheduler_checks
