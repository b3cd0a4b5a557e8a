#pragma once
// The time source of a playback: the monotonic clock and its sleeps, replaceable in tests.

#include <memory>

#include "engine/input/input_event.hpp"

namespace dovrenik {

class PlaybackClock {
  public:
    virtual ~PlaybackClock() = default;
    virtual MonotonicClock::time_point now() = 0;
    virtual void sleep_until(MonotonicClock::time_point instant) = 0;
    // Lets other threads run between events that have no delay.
    virtual void yield() = 0;
};

// The process's monotonic clock and the thread's own sleeps.
std::shared_ptr<PlaybackClock> system_playback_clock();

}  // namespace dovrenik
