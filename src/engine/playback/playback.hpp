#pragma once
// The playback loop: delays scaled by the speed and measured from a running deadline, so
// that sleep overshoot and injection cost never add up over a long macro; sleeps in
// slices of at most 50 ms so that stop and pause answer quickly.

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/playback/injection_session.hpp"
#include "engine/playback/playback_clock.hpp"
#include "storage/schema.hpp"

namespace dovrenik {

struct RunFlags;

// step_index: the position in the current pass of the step just injected; total: the
// number of steps.
using PlaybackProgressCallback = std::function<void(std::uint64_t step_index, std::uint64_t total)>;

// The longest single sleep; stop and pause are checked between slices.
inline constexpr auto playback_slice = std::chrono::milliseconds(50);

// Plays `events` on the calling thread until the last pass ends (Finished) or `flags.stop`
// is seen (Stopped). Leaves `flags` unchanged; the caller releases what is still held and
// reports the end.
RunOutcome play_events(const std::vector<MacroEvent>& events, double speed,
                       std::uint32_t loop_count, RunFlags& flags, InjectionSession& session,
                       PlaybackClock& clock, const PlaybackProgressCallback& on_progress);

}  // namespace dovrenik
