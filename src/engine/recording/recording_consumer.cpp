#include "engine/recording/recording_consumer.hpp"

#include <chrono>
#include <mutex>

namespace dovrenik {
namespace {

// Milliseconds from `from` to `to` on the server's wrapping clock; a step back (two
// devices' stamps may cross by a little) counts as none. Gaps beyond 24.8 days would read
// as steps back.
std::uint64_t server_gap(ServerTime from, ServerTime to) {
    const auto difference = static_cast<std::int32_t>(to - from);
    return difference > 0 ? static_cast<std::uint64_t>(difference) : 0;
}

}  // namespace

RecordingConsumer::RecordingConsumer(std::shared_ptr<RecorderShared> shared,
                                     std::shared_ptr<RecordingBuffer> buffer)
    : shared_(std::move(shared)), buffer_(std::move(buffer)) {}

void RecordingConsumer::handle(RawEvent event) {
    store(event);
    buffer_->handled.fetch_add(1);
}

// The first event of a recording is placed by when it arrived; every later one by the
// server's gap since the one before, so a listener held up by a busy machine shifts no
// delay.
std::uint64_t RecordingConsumer::time_in_recording(const RawEvent& event,
                                                   MonotonicClock::time_point start) {
    using std::chrono::duration_cast;
    using std::chrono::milliseconds;
    if (!anchor_ || anchor_->recording_start != start) {
        const auto since_start =
            static_cast<std::uint64_t>(duration_cast<milliseconds>(event.instant - start).count());
        anchor_ = Anchor{start, event.server_time, since_start};
        return since_start;
    }
    const std::uint64_t gap = server_gap(anchor_->server_time, event.server_time);
    if (gap > 0) anchor_->server_time = event.server_time;
    anchor_->time_ms += gap;
    return anchor_->time_ms;
}

void RecordingConsumer::store(RawEvent event) {
    {
        // Whether the event belongs to the recording is decided by when it arrived, not by
        // when this consumer gets to it: a busy machine must not lose the last events.
        std::lock_guard lock(buffer_->start_mutex);
        if (buffer_->stop_time && event.instant > *buffer_->stop_time) return;
        if (!buffer_->start_time) {
            event.time_ms = 0;
        } else if (event.instant < *buffer_->start_time) {
            // Left in the queue by an earlier recording: not part of this one.
            return;
        } else {
            event.time_ms = time_in_recording(event, *buffer_->start_time);
        }
    }

    if (std::holds_alternative<input_event::Motion>(event.event)) {
        const std::uint32_t interval = shared_->mouse_move_interval.load();
        if (interval != 0) {
            // Measured on the server's clock, so a backlog in the queue does not thin moves
            // that were in fact far apart.
            if (last_kept_move_ && server_gap(*last_kept_move_, event.server_time) < interval) {
                return;
            }
            last_kept_move_ = event.server_time;
        }
    }

    std::lock_guard lock(buffer_->events_mutex);
    if (buffer_->events.size() < max_recorded_events) buffer_->events.push_back(event);
}

void RecordingConsumer::run(RawEventQueue& queue) {
    while (auto event = queue.pop_wait()) handle(*event);
}

}  // namespace dovrenik
