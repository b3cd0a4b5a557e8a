/*
 * Breaks long waits into short sleeps so that the stop and pause flags are looked at in between.
 * sliced_sleep goes through wait_while_paused before each slice, so time spent paused is not taken
 * off the remaining time. The sleeping itself is left to the Sleeper passed in.
 */
#include "script/run_sleep.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

#include "common/saturating.hpp"

namespace dovrenik {
namespace {

class ThreadSleeper final : public Sleeper {
  public:
    void sleep_ms(std::uint64_t milliseconds) override {
        // The cap of 2147483647 ms, about 24.8 days, keeps the cast to a signed count from turning
        // a huge value negative, which would not sleep at all.
        std::this_thread::sleep_for(
            std::chrono::milliseconds(static_cast<std::chrono::milliseconds::rep>(
                std::min<std::uint64_t>(milliseconds, std::numeric_limits<std::int32_t>::max()))));
    }
};

}  // namespace

Sleeper& real_sleeper() {
    static ThreadSleeper sleeper;  // stateless
    return sleeper;
}

std::uint64_t scaled_duration_ms(std::uint64_t milliseconds, double speed) {
    // 100 ms at speed 8 is 12.5 and gives 13.
    return saturating_uint64(std::round(static_cast<double>(milliseconds) / speed));
}

bool wait_while_paused(const std::atomic<bool>& stop, const std::atomic<bool>& paused,
                       Sleeper& sleeper, InjectionSession& input) {
    if (!paused.load()) return true;
    input.release_for_pause();
    while (paused.load()) {
        sleeper.sleep_ms(run_slice_ms);
        if (stop.load()) return false;
    }
    // A stop clears the pause first: nothing is pressed again for a run that ends.
    if (stop.load()) return false;
    input.resume_after_pause();
    return true;
}

bool sliced_sleep(std::uint64_t milliseconds, const std::atomic<bool>& stop,
                  const std::atomic<bool>& paused, Sleeper& sleeper, InjectionSession& input) {
    std::uint64_t remaining = milliseconds;
    while (remaining > 0) {
        if (stop.load()) return false;
        if (!wait_while_paused(stop, paused, sleeper, input)) return false;
        const std::uint64_t slice = std::min(remaining, run_slice_ms);
        sleeper.sleep_ms(slice);
        // Cannot wrap below zero, as a slice is never longer than what remains: 120 ms sleeps 50,
        // 50 and 20.
        remaining -= slice;
    }
    return true;
}

}  // namespace dovrenik
