#pragma once
// The schedule service: the shared schedule list (schedules.json is its copy), the
// operations the schedule commands call, and the two background tasks that fire
// schedules by sending `schedule_triggered`. The service never starts a run itself: the
// page does, when the event arrives.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "common/event_sink.hpp"
#include "common/result.hpp"
#include "storage/schema.hpp"

namespace dovrenik {

// Everything that reads or changes schedules goes through `mutex`. It is never held while
// a file is read or written, a target is loaded or an outside program runs.
struct ScheduleList {
    std::mutex mutex;
    std::vector<Schedule> schedules;
    // Raised by every change (under `mutex`), so that a save can tell whether the file
    // already holds the list as it stands.
    std::uint64_t change_count = 0;
    // The change count of the list the file was last written from; read and written
    // only while the schedule store's write lock is held.
    std::atomic<std::uint64_t> saved_count{0};
};

// The current UTC time; tests hand in a clock of their own.
using SchedulerClock = std::function<Timestamp()>;
// The title of the window in front, empty when it cannot be had.
using ForegroundTitleReader = std::function<std::string()>;

struct SchedulerTaskOptions {
    std::chrono::milliseconds due_check_period{5000};
    std::chrono::milliseconds focus_check_period{500};
    // In the application the tasks run for the life of the process. Tests set this to
    // end them; a task sees it within about 100 ms.
    std::shared_ptr<const std::atomic<bool>> stop_requested;
};

class SchedulerService {
  public:
    // With the system clock.
    SchedulerService();
    explicit SchedulerService(SchedulerClock clock);

    // Replaces the list with schedules.json; a missing file gives an empty list. Errors:
    // the storage folder's text, the system's text when the file cannot be read, or
    // "スケジュールファイルの解析に失敗しました". A file that exists but cannot be
    // loaded is moved aside first (with a line on standard error), so that the next save
    // cannot replace what the user had; the list then stays as it was.
    Status load();

    // A copy of the whole list, in its order.
    std::vector<Schedule> list() const;
    const std::shared_ptr<ScheduleList>& list_ptr() const { return list_; }

    // Each change is made in memory and then the whole list is saved; the result is the
    // save's. When the save fails the change stays and reaches the file with the next
    // successful save.
    Status add(Schedule schedule);
    // The first schedule with `id`. Enabling an interval schedule without a next time
    // gives it now + interval_secs; an interval too large for that is refused
    // ("実行間隔が大きすぎます: {} 秒") and nothing changes. An unknown id changes nothing,
    // and the list is still saved.
    Status set_enabled(std::string_view id, bool enabled);
    // Every schedule with `id`; the list is saved even when none matched.
    Status remove(std::string_view id);

    // Starts the due-time task and the window-focus task on threads of their own and
    // returns at once. `events` must outlive the tasks (the application's handle does).
    void start_background_task(EventSink& events, ForegroundTitleReader read_title,
                               const SchedulerTaskOptions& options = {});

  private:
    std::shared_ptr<ScheduleList> list_ = std::make_shared<ScheduleList>();
    SchedulerClock clock_;
};

}  // namespace dovrenik
