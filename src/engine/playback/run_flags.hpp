#pragma once
// The three flags that steer a run, shared by its worker and everyone who stops, pauses
// or watches it; the macro player and the script runner each own one set.

#include <atomic>

namespace dovrenik {

struct RunFlags {
    std::atomic<bool> is_running{false};
    std::atomic<bool> stop{false};
    std::atomic<bool> paused{false};
    // Runs started whose end has not been told yet: `is_running` goes false before the
    // run's end is reported, this only after, so a process may end once it is 0 without
    // cutting a report short. Never 0 while `is_running` holds.
    std::atomic<int> unfinished{0};

    // Marks a run as started unless one is going, with fresh stop and pause flags; false
    // for every caller but the one that may start it, which calls `end_told` once its
    // end has been reported.
    bool try_start() {
        unfinished.fetch_add(1);
        bool idle = false;
        if (!is_running.compare_exchange_strong(idle, true)) {
            unfinished.fetch_sub(1);
            return false;
        }
        stop.store(false);
        paused.store(false);
        return true;
    }

    void end_told() { unfinished.fetch_sub(1); }
    // No run going and none whose end is still being reported.
    bool settled() const { return unfinished.load() == 0; }

    // Ends the run at its next check; a paused run is let go so that it sees the stop.
    void request_stop() {
        paused.store(false);
        stop.store(true);
    }
};

}  // namespace dovrenik
