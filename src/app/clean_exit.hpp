#pragma once
// The end of the process on purpose: at SIGTERM, SIGINT or SIGHUP, and when the main
// window closes. A recording is cancelled and every playback and script run is stopped
// through the commands that stop them, so each run lets go of the keys and buttons it
// holds as a stop makes it, and the keys lent for typing get their own symbols back;
// once the runs have ended and their ends have been reported (or the patience is spent on
// a run that does not end), `finish` runs on the main thread and ends the process: the
// application closes its windows through the toolkit, so the page's storage reaches the
// disk, and exits with status 0.

#include <atomic>
#include <chrono>
#include <functional>

#include "app/exit_run_log.hpp"
#include "bridge/app_handle.hpp"
#include "common/task_pool.hpp"
#include "service/app_state.hpp"

namespace dovrenik {

class CleanExit {
  public:
    static constexpr std::chrono::seconds default_patience{10};

    CleanExit(AppState& state, AppHandle& app, TaskPool& pool, std::function<void()> finish,
              std::chrono::milliseconds patience = default_patience);

    // The runs this exit ends are logged through `run_log` rather than by the page.
    void log_runs_through(ExitRunLog& run_log) { run_log_ = &run_log; }

    // From any thread, any number of times: the first call stops the runs on a thread of
    // its own and then finishes; later calls do nothing.
    void begin();
    bool begun() const { return begun_.load(); }

  private:
    void stop_runs_and_wait();

    AppState& state_;
    AppHandle& app_;
    TaskPool& pool_;
    std::function<void()> finish_;
    std::chrono::milliseconds patience_;
    ExitRunLog* run_log_ = nullptr;
    std::atomic<bool> begun_{false};
};

// No playback and no script run going, and every end reported.
bool runs_have_ended(AppState& state);

}  // namespace dovrenik
