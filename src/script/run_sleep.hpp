#pragma once
// The waiting of a script run: plain pauses, and the sliced sleep of WAIT and PLAY that
// answers a stop within one slice and freezes the remaining time while paused.

#include <atomic>
#include <cstdint>

#include "engine/playback/injection_session.hpp"

namespace dovrenik {

// Tests replace the real sleeps to count them and to steer the flags between slices.
class Sleeper {
  public:
    virtual ~Sleeper() = default;
    virtual void sleep_ms(std::uint64_t milliseconds) = 0;
};

Sleeper& real_sleeper();

// The longest single sleep between two looks at the flags.
inline constexpr std::uint64_t run_slice_ms = 50;

// milliseconds / speed, rounded half away from zero; negative and NaN give 0, values
// beyond the range the largest count.
std::uint64_t scaled_duration_ms(std::uint64_t milliseconds, double speed);

// Sleeps `milliseconds` in slices of at most 50 ms. False when `stop` was seen (before a
// slice, or while paused), true when the whole time has passed.
bool sliced_sleep(std::uint64_t milliseconds, const std::atomic<bool>& stop,
                  const std::atomic<bool>& paused, Sleeper& sleeper, InjectionSession& input);

// Holds while `paused` is set, polling every 50 ms, with every key and button of the run
// let go of; they go down again, in their order, when the run goes on. False when `stop`
// was seen (what was let go of then stays up).
bool wait_while_paused(const std::atomic<bool>& stop, const std::atomic<bool>& paused,
                       Sleeper& sleeper, InjectionSession& input);

}  // namespace dovrenik
