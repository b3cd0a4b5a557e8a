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
    void store(RawEvent event);

    std::shared_ptr<RecorderShared> shared_;
    std::shared_ptr<RecordingBuffer> buffer_;
    // The last pointer move kept, across recordings.
    std::optional<MonotonicClock::time_point> last_kept_move_;
};

}  // namespace dovrenik
