#include "engine/scheduler/scheduler.hpp"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <thread>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "common/task_pool.hpp"
#include "engine/scheduler/scheduler_checks.hpp"
#include "storage/atomic_file.hpp"
#include "storage/read_limits.hpp"
#include "storage/schedule_store.hpp"
#include "storage/schema_json.hpp"

namespace dovrenik {
namespace {

constexpr std::string_view diagnostic_prefix = "[scheduler] ";
constexpr auto stop_poll_slice = std::chrono::milliseconds(100);

// A file that is there but cannot be loaded is kept under another name, so that the
// first change after start-up does not replace it with the (empty) list in memory.
void set_aside(const std::filesystem::path& path) {
    if (!atomic_file::is_regular_file(path)) return;
    auto moved = atomic_file::move_aside(path, diagnostic_prefix);
    if (!moved.ok()) {
        // The store's own check before each write tries again and refuses to replace it.
        const std::string line =
            fmt::format("{}{}: {}\n", diagnostic_prefix, moved.error().message, path.string());
        std::fputs(line.c_str(), stderr);
    }
}

bool stop_seen(const SchedulerTaskOptions& options) {
    return options.stop_requested && options.stop_requested->load();
}

// Waits `period`, in slices when the task can be stopped; false when it was.
bool wait_period(std::chrono::milliseconds period, const SchedulerTaskOptions& options) {
    if (!options.stop_requested) {
        std::this_thread::sleep_for(period);
        return true;
    }
    auto remaining = period;
    while (remaining.count() > 0) {
        if (stop_seen(options)) return false;
        const auto slice = std::min(remaining, stop_poll_slice);
        std::this_thread::sleep_for(slice);
        remaining -= slice;
    }
    return !stop_seen(options);
}

}  // namespace

SchedulerService::SchedulerService() : SchedulerService(&Timestamp::now) {}

SchedulerService::SchedulerService(SchedulerClock clock) : clock_(std::move(clock)) {}

Status SchedulerService::load() {
    const auto path = TRY(ScheduleStore::storage_path());
    std::error_code status_error;
    const auto status = std::filesystem::status(path, status_error);
    if (status_error || status.type() == std::filesystem::file_type::not_found) {
        std::lock_guard guard(list_->mutex);
        list_->schedules.clear();
        return {};
    }
    auto text = atomic_file::read_text(path, read_limits::kSmallFile);
    if (!text.ok()) {
        set_aside(path);
        return std::move(text).error();
    }
    auto parsed = read_schedule_list(*text);
    if (!parsed.ok()) {
        set_aside(path);
        return Error("スケジュールファイルの解析に失敗しました", std::move(parsed).error());
    }
    std::lock_guard guard(list_->mutex);
    list_->schedules = std::move(parsed).value();
    list_->file_stamp = atomic_file::file_stamp(path);
    return {};
}

std::vector<Schedule> SchedulerService::list() const {
    scheduler_checks::refresh_from_file(*list_);
    std::lock_guard guard(list_->mutex);
    return list_->schedules;
}

Status SchedulerService::add(Schedule schedule) {
    return scheduler_checks::apply_change(
        *list_, [schedule = std::move(schedule)](std::vector<Schedule>& schedules) -> Status {
            schedules.push_back(schedule);
            return {};
        });
}

Status SchedulerService::set_enabled(std::string_view id, bool enabled) {
    // One reading of the clock, whichever list the change is made on.
    const Timestamp now = clock_();
    return scheduler_checks::apply_change(
        *list_, [id = std::string(id), enabled, now](std::vector<Schedule>& schedules) -> Status {
            auto found = std::find_if(schedules.begin(), schedules.end(),
                                      [&](const Schedule& schedule) { return schedule.id == id; });
            if (found == schedules.end()) return {};
            const auto* interval = std::get_if<schedule_trigger::Interval>(&found->trigger);
            if (enabled && interval != nullptr && !found->next_run_at) {
                auto next = add_seconds(now, interval->interval_secs);
                if (!next) {
                    return make_error(
                        fmt::format("実行間隔が大きすぎます: {} 秒", interval->interval_secs));
                }
                found->next_run_at = next;
            }
            // A kept next time, even one long past, fires at the next due check.
            found->enabled = enabled;
            return {};
        });
}

Status SchedulerService::remove(std::string_view id) {
    return scheduler_checks::apply_change(
        *list_, [id = std::string(id)](std::vector<Schedule>& schedules) -> Status {
            std::erase_if(schedules, [&](const Schedule& schedule) { return schedule.id == id; });
            return {};
        });
}

void SchedulerService::start_background_task(EventSink& events, ForegroundTitleReader read_title,
                                             const SchedulerTaskOptions& options,
                                             ForegroundChangeWaiter wait_for_change) {
    // Each task holds the list itself, not the service, and its own copy of the clock.
    // They loop for ever, so each gets a thread of its own rather than a pool thread.
    TaskPool::spawn_blocking([list = list_, clock = clock_, &events, options] {
        while (wait_period(options.due_check_period, options)) {
            scheduler_checks::check_due(*list, clock(), events);
        }
    });
    TaskPool::spawn_blocking([list = list_, clock = clock_, &events,
                              read_title = std::move(read_title),
                              wait_for_change = std::move(wait_for_change), options] {
        scheduler_checks::FocusWatch watch;
        while (wait_period(options.focus_check_period, options)) {
            scheduler_checks::check_focus(*list, watch, read_title(), clock, events);
            if (!wait_for_change) continue;
            if (!options.stop_requested) {
                wait_for_change(std::nullopt);
                continue;
            }
            // A task that can be stopped looks at its flag between slices of the wait.
            while (!wait_for_change(stop_poll_slice) && !stop_seen(options)) {
            }
        }
    });
}

}  // namespace dovrenik
