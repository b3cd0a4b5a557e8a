#pragma once
// Where a terminating signal (SIGTERM, SIGINT, SIGHUP) leads, from the first moments of
// the process: while the process starts, straight to its end with status 0 (no run has
// begun and nothing is pressed or lent yet), its instance socket removed; once the clean
// exit is in place, to the clean exit, which stops the runs first. A second signal ends
// the process at once, whenever it comes.

#include <mutex>

#include "app/clean_exit.hpp"
#include "app/profile_start.hpp"

namespace dovrenik {

class TerminationRoute {
  public:
    // Installs the handlers: construct it before anything that takes time. One per
    // process; it must live until the process ends.
    TerminationRoute();
    TerminationRoute(const TerminationRoute&) = delete;
    TerminationRoute& operator=(const TerminationRoute&) = delete;

    // On the main thread, as the start goes on: the profile whose socket an early end
    // removes, then the clean exit that every later signal begins.
    void guard_profile(ProfileStart& profile);
    void lead_to(CleanExit& clean_exit);

  private:
    void on_signal();

    std::mutex mutex_;
    ProfileStart* profile_ = nullptr;
    CleanExit* clean_exit_ = nullptr;
};

}  // namespace dovrenik
