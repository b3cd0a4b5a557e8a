/*
 * Computes playback speeds, delays, deadlines and pass counts without overflow or wrapping. The
 * two deadline functions measure the room left before the clock's last instant first and add only
 * when the amount fits.
 */
#include "engine/playback/playback_timing.hpp"

#include <cmath>
#include <limits>

#include "common/saturating.hpp"

namespace dovrenik {

double effective_speed(double speed) {
    // NaN compares false and so falls to the minimum, which also keeps the divisor in
    // scaled_delay_ms above zero: 100 ms at speed 0 becomes 10000 ms.
    return speed > minimum_playback_speed ? speed : minimum_playback_speed;
}

std::uint64_t scaled_delay_ms(std::uint64_t delay_ms, double speed) {
    return saturating_uint64(static_cast<double>(delay_ms) / effective_speed(speed));
}

MonotonicClock::time_point later_by(MonotonicClock::time_point instant,
                                    MonotonicClock::duration amount) {
    // A zero or negative amount leaves the deadline where it is, never earlier.
    if (amount <= MonotonicClock::duration::zero()) return instant;
    const auto room = MonotonicClock::time_point::max() - instant;
    if (amount >= room) return MonotonicClock::time_point::max();
    return instant + amount;
}

MonotonicClock::time_point later_by_ms(MonotonicClock::time_point instant,
                                       std::uint64_t amount_ms) {
    using std::chrono::duration_cast;
    using std::chrono::milliseconds;
    // Compared in whole milliseconds, before the conversion to the clock's finer unit, which could
    // itself overflow for a huge delay.
    const auto room =
        duration_cast<milliseconds>(MonotonicClock::time_point::max() - instant).count();
    if (room <= 0 || amount_ms >= static_cast<std::uint64_t>(room))
        return MonotonicClock::time_point::max();
    const auto amount = milliseconds(static_cast<milliseconds::rep>(amount_ms));
    return instant + duration_cast<MonotonicClock::duration>(amount);
}

std::uint64_t pass_count(std::uint32_t loop_count) {
    return loop_count == 0 ? unlimited_passes : loop_count;
}

}  // namespace dovrenik
