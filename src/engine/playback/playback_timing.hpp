#pragma once
// The arithmetic of playback timing, saturating everywhere.

#include <chrono>
#include <cstdint>

#include "engine/input/input_event.hpp"

namespace dovrenik {

inline constexpr double minimum_playback_speed = 0.01;
// A loop count of 0 plays until stopped: in effect this many passes.
inline constexpr std::uint64_t unlimited_passes = 4'294'967'295;

// The speed a playback runs at: at least 0.01 (NaN, zero and negative speeds included).
double effective_speed(double speed);

// A stored delay divided by the speed, truncated to whole milliseconds; the largest
// unsigned 64-bit value when the quotient is beyond it.
std::uint64_t scaled_delay_ms(std::uint64_t delay_ms, double speed);

// `instant` moved later by `amount`, held at the clock's last instant instead of wrapping.
MonotonicClock::time_point later_by_ms(MonotonicClock::time_point instant, std::uint64_t amount_ms);
MonotonicClock::time_point later_by(MonotonicClock::time_point instant,
                                    MonotonicClock::duration amount);

std::uint64_t pass_count(std::uint32_t loop_count);

}  // namespace dovrenik
