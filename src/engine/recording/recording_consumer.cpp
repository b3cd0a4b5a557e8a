#include "engine/recording/recording_consumer.hpp"

#include <chrono>
#include <mutex>

namespace dovrenik {

RecordingConsumer::RecordingConsumer(std::shared_ptr<RecorderShared> shared,
                                     std::shared_ptr<RecordingBuffer> buffer)
    : shared_(std::move(shared)), buffer_(std::move(buffer)) {}

void RecordingConsumer::handle(RawEvent event) {
    store(event);
    buffer_->handled.fetch_add(1);
}

void RecordingConsumer::store(RawEvent event) {
    using std::chrono::duration_cast;
    using std::chrono::milliseconds;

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
            event.time_ms = static_cast<std::uint64_t>(
                duration_cast<milliseconds>(event.instant - *buffer_->start_time).count());
        }
    }

    if (std::holds_alternative<input_event::Motion>(event.event)) {
        const std::uint32_t interval = shared_->mouse_move_interval.load();
        if (interval != 0) {
            // Measured between the events' own instants, so a backlog in the queue does not
            // thin moves that were in fact far apart.
            if (last_kept_move_ &&
                duration_cast<milliseconds>(event.instant - *last_kept_move_).count() < interval) {
                return;
            }
            last_kept_move_ = event.instant;
        }
    }

    std::lock_guard lock(buffer_->events_mutex);
    if (buffer_->events.size() < max_recorded_events) buffer_->events.push_back(event);
}

void RecordingConsumer::run(RawEventQueue& queue) {
    while (auto event = queue.pop_wait()) handle(*event);
}

}  // namespace dovrenik
