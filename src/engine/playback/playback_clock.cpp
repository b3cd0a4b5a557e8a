/*
 * Backs the playback clock with the monotonic clock and the calling thread's own sleep and yield.
 * The implementation keeps no state, so one instance serves every caller.
 */
#include "engine/playback/playback_clock.hpp"

#include <thread>

namespace dovrenik {
namespace {

class SystemPlaybackClock final : public PlaybackClock {
  public:
    MonotonicClock::time_point now() override { return MonotonicClock::now(); }
    void sleep_until(MonotonicClock::time_point instant) override {
        std::this_thread::sleep_until(instant);
    }
    void yield() override { std::this_thread::yield(); }
};

}  // namespace

std::shared_ptr<PlaybackClock> system_playback_clock() {
    // Built on the first call; the language makes this initialisation happen once even when
    // threads race to it.
    static const auto clock = std::make_shared<SystemPlaybackClock>();
    return clock;
}

}  // namespace dovrenik
