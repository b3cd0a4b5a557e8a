#include "engine/playback/playback.hpp"

#include <algorithm>

#include "engine/playback/macro_injection.hpp"
#include "engine/playback/playback_timing.hpp"
#include "engine/playback/player.hpp"

namespace dovrenik {
namespace {

// The instant the next step is due. Time spent paused does not count, so the deadline
// moves later by every pause.
class Timeline {
  public:
    Timeline(RunFlags& flags, PlaybackClock& clock, InjectionSession& session)
        : flags_(flags), clock_(clock), session_(session), deadline_(clock.now()) {}

    void add_delay_ms(std::uint64_t delay_ms) { deadline_ = later_by_ms(deadline_, delay_ms); }

    // Holds while paused, with every key and button of the playback let go of until it
    // goes on; false when a stop is seen.
    bool hold_while_paused() {
        if (!flags_.paused.load()) return true;
        const auto paused_at = clock_.now();
        session_.release_for_pause();
        while (flags_.paused.load()) {
            if (flags_.stop.load()) return false;
            clock_.sleep_until(clock_.now() + playback_slice);
        }
        // A stop clears the pause first: nothing is pressed again for a run that ends.
        if (flags_.stop.load()) return false;
        session_.resume_after_pause();
        deadline_ = later_by(deadline_, clock_.now() - paused_at);
        return true;
    }

    // Sleeps in slices until the deadline; false when a stop is seen.
    bool wait_for_deadline() {
        for (;;) {
            if (flags_.stop.load()) return false;
            if (!hold_while_paused()) return false;
            const auto now = clock_.now();
            if (now >= deadline_) return true;
            clock_.sleep_until(std::min(deadline_, later_by(now, playback_slice)));
        }
    }

  private:
    RunFlags& flags_;
    PlaybackClock& clock_;
    InjectionSession& session_;
    MonotonicClock::time_point deadline_;
};

}  // namespace

RunOutcome play_events(const std::vector<MacroEvent>& events, double speed,
                       std::uint32_t loop_count, RunFlags& flags, InjectionSession& session,
                       PlaybackClock& clock, const PlaybackProgressCallback& on_progress) {
    if (events.empty()) return RunOutcome::Finished;
    const double playing_speed = effective_speed(speed);
    const std::uint64_t passes = pass_count(loop_count);
    const std::uint64_t total = events.size();
    Timeline timeline(flags, clock, session);

    for (std::uint64_t pass = 0; pass < passes; ++pass) {
        for (std::uint64_t index = 0; index < total; ++index) {
            if (flags.stop.load()) return RunOutcome::Stopped;
            const MacroEvent& event = events[index];
            const std::uint64_t delay = event_delay(event);
            if (delay != 0) {
                timeline.add_delay_ms(scaled_delay_ms(delay, playing_speed));
                if (!timeline.wait_for_deadline()) return RunOutcome::Stopped;
            }
            if (flags.stop.load()) return RunOutcome::Stopped;
            if (!timeline.hold_while_paused()) return RunOutcome::Stopped;
            inject_event(session, event, flags.stop);
            if (on_progress) on_progress(index, total);
            if (delay == 0) clock.yield();
        }
    }
    // A stop seen only by the last step's injection (a long scroll it cut short) still
    // ended the run.
    return flags.stop.load() ? RunOutcome::Stopped : RunOutcome::Finished;
}

}  // namespace dovrenik
