#include "engine/scheduler/scheduler_checks.hpp"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <utility>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "bridge/event_names.hpp"
#include "common/text.hpp"
#include "engine/scheduler/scheduler_text.hpp"
#include "storage/atomic_file.hpp"
#include "storage/macro_store.hpp"
#include "storage/read_limits.hpp"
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
        return ScriptStore::load(schedule.target_id).ok();
    }
    return MacroStore::load(schedule.target_id).ok();
}

Schedule* find_first(std::vector<Schedule>& schedules, std::string_view id) {
    for (Schedule& schedule : schedules) {
        if (schedule.id == id) return &schedule;
    }
    return nullptr;
}

// An enabled window-focus schedule whose title the foreground title contains and that has
// not fired in the last 30 seconds.
bool fires_on_focus(const Schedule& schedule, const std::string& lower_title, Timestamp now) {
    if (!schedule.enabled) return false;
    const auto* focus = std::get_if<schedule_trigger::WindowFocus>(&schedule.trigger);
    if (focus == nullptr || focus->title.empty()) return false;
    if (!scheduler_text::title_contains(lower_title, focus->title)) return false;
    return focus_guard_passed(now, schedule.last_run_at);
}

void send_triggered(EventSink& events, const Schedule& schedule) {
    ScheduleTriggeredPayload payload{schedule.id, schedule.target_type, schedule.target_id,
                                     schedule.speed, schedule.loop_count};
    events.emit(event_names::schedule_triggered, write_json(payload, JsonStyle::Compact));
}

}  // namespace

Status apply_change(ScheduleList& list, const ScheduleChange& change) {
    auto lock = ScheduleStore::lock_for_write();
    if (!lock) {
        std::lock_guard guard(list.mutex);
        TRY_STATUS(change(list.schedules));
        list.unsaved.push_back(change);
        return std::move(lock).error();
    }
    auto current = ScheduleStore::load_current(*lock);
    std::vector<Schedule> result;
    std::size_t replayed = 0;
    {
        std::lock_guard guard(list.mutex);
        if (current && *current) {
            result = std::move(**current);
            // A change made before may no longer apply to what another process wrote.
            for (const ScheduleChange& earlier : list.unsaved) (void)earlier(result);
        } else {
            result = list.schedules;
        }
        TRY_STATUS(change(result));
        list.schedules = result;
        list.unsaved.push_back(change);
        replayed = list.unsaved.size();
    }
    if (!current) return std::move(current).error();
    TRY_STATUS(ScheduleStore::save_all(*lock, result));
    const auto stamp = atomic_file::file_stamp(lock->folder() / "schedules.json");
    std::lock_guard guard(list.mutex);
    // Only a change that could not take the lock can have joined meanwhile; it stays.
    list.unsaved.erase(list.unsaved.begin(),
                       list.unsaved.begin() + static_cast<std::ptrdiff_t>(replayed));
    list.file_stamp = stamp;
    return {};
}

void refresh_from_file(ScheduleList& list) {
    auto path = ScheduleStore::storage_path();
    if (!path) return;
    const auto stamp = atomic_file::file_stamp(*path);
    {
        std::lock_guard guard(list.mutex);
        if (!stamp.exists || stamp == list.file_stamp) return;
    }
    // A rename write replaces the file whole, so it can be read without the store's lock.
    auto text = atomic_file::read_text(*path, read_limits::kSmallFile);
    if (!text) return;
    auto parsed = read_schedule_list(*text);
    if (!parsed) return;
    std::vector<Schedule> result = std::move(parsed).value();
    std::lock_guard guard(list.mutex);
    for (const ScheduleChange& earlier : list.unsaved) (void)earlier(result);
    list.schedules = std::move(result);
    list.file_stamp = stamp;
}

void check_due(ScheduleList& list, Timestamp now, EventSink& events) {
    refresh_from_file(list);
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
    std::vector<std::string> loaded;
    for (const Schedule& schedule : due) {
        if (target_loads(schedule)) {
            loaded.push_back(schedule.id);
        } else {
            print_line(fmt::format(
                "[scheduler] ターゲットが見つかりません。スケジュールを無効化: {}", schedule.id));
            failed.push_back(schedule.id);
        }
    }

    // What the first making of the change fired; a change made again after a failed save
    // fires nothing more.
    auto fired = std::make_shared<std::vector<Schedule>>();
    auto unreachable = std::make_shared<std::vector<std::string>>();
    auto first = std::make_shared<bool>(true);
    ScheduleChange change = [=](std::vector<Schedule>& schedules) -> Status {
        // Schedules are found again by id: the list may have changed meanwhile.
        for (const std::string& id : failed) {
            if (Schedule* schedule = find_first(schedules, id)) schedule->enabled = false;
        }
        for (const std::string& id : loaded) {
            Schedule* schedule = find_first(schedules, id);
            if (schedule == nullptr || !schedule->enabled || !schedule->next_run_at ||
                *schedule->next_run_at > now) {
                continue;
            }
            if (*first) fired->push_back(*schedule);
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
                    if (*first) unreachable->push_back(schedule->id);
                }
            }
        }
        *first = false;
        return {};
    };
    // A failed save is made again by the next one; the list in memory holds the change.
    (void)apply_change(list, change);
    for (const Schedule& schedule : *fired) send_triggered(events, schedule);
    for (const std::string& id : *unreachable) {
        print_line(
            fmt::format("[scheduler] 次回実行時刻が表せないためスケジュールを無効化: {}", id));
    }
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

    refresh_from_file(list);
    std::vector<std::string> matching;
    {
        std::lock_guard guard(list.mutex);
        for (const Schedule& schedule : list.schedules) {
            if (fires_on_focus(schedule, lower_title, now)) matching.push_back(schedule.id);
        }
    }
    if (matching.empty()) return;

    auto fired = std::make_shared<std::vector<Schedule>>();
    auto first = std::make_shared<bool>(true);
    ScheduleChange change = [=](std::vector<Schedule>& schedules) -> Status {
        // Every schedule of a matching id, in list order, as the check in memory found.
        for (Schedule& schedule : schedules) {
            if (std::find(matching.begin(), matching.end(), schedule.id) == matching.end() ||
                !fires_on_focus(schedule, lower_title, now)) {
                continue;
            }
            if (*first) fired->push_back(schedule);
            schedule.last_run_at = now;
        }
        *first = false;
        return {};
    };
    (void)apply_change(list, change);
    for (const Schedule& schedule : *fired) send_triggered(events, schedule);
}

}  // namespace dovrenik::scheduler_checks
