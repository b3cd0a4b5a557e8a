#pragma once
// The three flags that steer a run, shared by its worker and everyone who stops, pauses
// or watches it; the macro player and the script runner each own one set.

#include <atomic>

namespace dovrenik {

struct RunFlags {
    std::atomic<bool> is_running{false};
    std::atomic<bool> stop{false};
    std::atomic<bool> paused{false};

    // Marks a run as started unless one is going, with fresh stop and pause flags; false
    // for every caller but the one that may start it.
    bool try_start() {
        bool idle = false;
        if (!is_running.compare_exchange_strong(idle, true)) return false;
        stop.store(false);
        paused.store(false);
        return true;
    }

    // Ends the run at its next check; a paused run is let go so that it sees the stop.
    void request_stop() {
        paused.store(false);
        stop.store(true);
    }
};

}  // namespace dovrenik
