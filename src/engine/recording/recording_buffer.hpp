#pragma once
// What the recorder's consumer fills and Recorder::stop converts: the events of the
// current (or last) recording, and the instants it started and stopped, each behind its
// own mutex. No path holds both at once.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "engine/input/input_event.hpp"

namespace dovrenik {

// Events beyond this many in one recording are dropped.
inline constexpr std::size_t max_recorded_events = 50'000;

struct RecordingBuffer {
    std::mutex events_mutex;
    std::vector<RawEvent> events;

    std::mutex start_mutex;
    std::optional<MonotonicClock::time_point> start_time;
    // Set by Recorder::stop: events that arrived later are not part of the recording.
    std::optional<MonotonicClock::time_point> stop_time;

    // Events handed to the consumer and events it has dealt with, so that a stop can wait
    // until everything that arrived before it has been stored, however busy the machine.
    std::atomic<std::uint64_t> forwarded{0};
    std::atomic<std::uint64_t> handled{0};
};

}  // namespace dovrenik
