#pragma once
// The recorder's consumer: takes the listener's events off the queue, thins pointer
// moves, stamps each event with its time since the start of the recording and stores it,
// up to the cap.

#include <memory>
#include <optional>

#include "engine/recording/recorder.hpp"
#include "engine/recording/recorder_callback.hpp"
#include "engine/recording/recording_buffer.hpp"

namespace dovrenik {

class RecordingConsumer {
  public:
    RecordingConsumer(std::shared_ptr<RecorderShared> shared,
                      std::shared_ptr<RecordingBuffer> buffer);

    // One event from the listener.
    void handle(RawEvent event);

    // Handles the queue's events until it is closed and drained.
    void run(RawEventQueue& queue);

  private:
    // The last event of a recording on both clocks: where the next one's time is counted
    // from.
    struct Anchor {
        MonotonicClock::time_point recording_start;
        ServerTime server_time = 0;
        std::uint64_t time_ms = 0;
    };

    void store(RawEvent event);
    std::uint64_t time_in_recording(const RawEvent& event, MonotonicClock::time_point start);

    std::shared_ptr<RecorderShared> shared_;
    std::shared_ptr<RecordingBuffer> buffer_;
    std::optional<Anchor> anchor_;
    // The server time of the last pointer move kept, across recordings.
    std::optional<ServerTime> last_kept_move_;
};

}  // namespace dovrenik
