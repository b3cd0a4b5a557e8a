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
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/event_sink.hpp"
#include "common/result.hpp"
#include "storage/atomic_file.hpp"
#include "storage/schema.hpp"

namespace dovrenik {

// One change of the list, made again on the list as schedules.json holds it when it is
// saved, so that a save applies only its own change and keeps what other processes
// wrote. A change that fails leaves the list as it was and is answered.
using ScheduleChange = std::function<Status(std::vector<Schedule>&)>;

// Everything that reads or changes schedules goes through `mutex`. It is never held while
// a file is read or written, a target is loaded or an outside program runs.
struct ScheduleList {
    std::mutex mutex;
    std::vector<Schedule> schedules;
    // Changes made in memory that the file does not hold yet (their save failed); the
    // next save makes them again on top of the file.
    std::vector<ScheduleChange> unsaved;
    // schedules.json as this list last read or wrote it.
    atomic_file::FileStamp file_stamp;
};

// The current UTC time; tests hand in a clock of their own.
using SchedulerClock = std::function<Timestamp()>;
// The title of the window in front, empty when it cannot be had.
using ForegroundTitleReader = std::function<std::string()>;
// Waits until the window in front or its title may have changed since the last read
// (true; also at once when it cannot tell), or `longest` has passed without a change
// (false); with no `longest`, for as long as it takes.
using ForegroundChangeWaiter =
    std::function<bool(std::optional<std::chrono::milliseconds> longest)>;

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

    // A copy of the whole list, in its order, after taking up a schedules.json that
    // another process has changed.
    std::vector<Schedule> list() const;
    const std::shared_ptr<ScheduleList>& list_ptr() const { return list_; }

    // Each change is made, under the schedule store's lock, on the list as the file holds
    // it (other processes' changes kept), and the result is saved and becomes the list;
    // the result is the save's. When the save fails the change stays in memory and is
    // made again by the next save.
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
    // With `wait_for_change`, the window-focus task looks only after a change (at the
    // end of the period that follows it), so an idle app does not wake twice a second.
    void start_background_task(EventSink& events, ForegroundTitleReader read_title,
                               const SchedulerTaskOptions& options = {},
                               ForegroundChangeWaiter wait_for_change = {});

  private:
    std::shared_ptr<ScheduleList> list_ = std::make_shared<ScheduleList>();
    SchedulerClock clock_;
};

}  // namespace dovrenik
