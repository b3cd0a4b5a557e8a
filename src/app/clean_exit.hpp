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

#include "app/run_ends_withheld.hpp"
#include "bridge/app_handle.hpp"
#include "common/task_pool.hpp"
#include "service/app_state.hpp"

namespace dovrenik {

class CleanExit {
  public:
    static constexpr std::chrono::seconds default_patience{10};

    CleanExit(AppState& state, AppHandle& app, TaskPool& pool, std::function<void()> finish,
              std::chrono::milliseconds patience = default_patience);

    // The ends of the runs this exit stops are kept from the page that `run_ends` speaks
    // to, so that it logs none of them.
    void withhold_run_ends(RunEndsWithheld& run_ends) { run_ends_ = &run_ends; }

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
    RunEndsWithheld* run_ends_ = nullptr;
    std::atomic<bool> begun_{false};
};

// No playback and no script run going, and every end reported.
bool runs_have_ended(AppState& state);

}  // namespace dovrenik
