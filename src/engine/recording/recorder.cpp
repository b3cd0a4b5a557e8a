/*
 * Runs a recording from start to stop over state shared with two long-running tasks. One task lets
 * the listener push events into a queue, and the other stores them in the buffer. Starting empties
 * the buffer and opens the gate; stopping closes it, lets the consumer catch up and converts what
 * was stored.
 */
#include "engine/recording/recorder.hpp"

#include <chrono>
#include <thread>

#include "common/task_pool.hpp"
#include "engine/recording/event_conversion.hpp"
#include "engine/recording/recorder_callback.hpp"
#include "engine/recording/recording_consumer.hpp"

namespace dovrenik {

std::pair<std::unique_ptr<Recorder>, ChannelPtr<HotkeyEvent>> Recorder::create() {
    std::unique_ptr<Recorder> recorder(new Recorder());
    // Copied before the move below empties `recorder`; both ends are the same channel object.
    auto receiver = recorder->hotkey_sender_;
    return {std::move(recorder), std::move(receiver)};
}

void Recorder::start_listener(std::shared_ptr<InputListener> listener,
                              std::function<void()> on_listening) {
    bool expected = false;
    if (!shared_->listener_started.compare_exchange_strong(expected, true)) return;

    auto raw_events = std::make_shared<RawEventQueue>();
    auto callback = std::make_shared<RecorderCallback>(shared_, hotkey_sender_, raw_events, buffer_,
                                                       listening_, std::move(on_listening));
    // The tasks hold shared pointers, not `this`, so they may outlive the recorder.
    TaskPool::spawn_blocking(
        [listener = std::move(listener), callback, raw_events, listening = listening_] {
            if (listener) (void)listener->listen(*callback);
            listening->store(false);
            // Nothing more can arrive: let the consumer finish.
            raw_events->close();
        });
    TaskPool::spawn_blocking([consumer = RecordingConsumer(shared_, buffer_),
                              raw_events]() mutable { consumer.run(*raw_events); });
}

void Recorder::start() {
    if (shared_->is_recording.load()) return;
    {
        std::lock_guard lock(buffer_->events_mutex);
        buffer_->events.clear();
    }
    {
        std::lock_guard lock(buffer_->start_mutex);
        buffer_->start_time = MonotonicClock::now();
        buffer_->stop_time.reset();
    }
    shared_->is_paused.store(false);
    // Raised last, because the callback forwards events once it sees this flag: the list must
    // already be empty and the start time set.
    shared_->is_recording.store(true);
}

std::vector<MacroEvent> Recorder::stop() {
    using namespace std::chrono_literals;
    if (shared_->is_recording.load()) {
        std::lock_guard lock(buffer_->start_mutex);
        buffer_->stop_time = MonotonicClock::now();
    }
    shared_->is_recording.store(false);
    shared_->is_paused.store(false);
    const std::uint64_t arrived = buffer_->forwarded.load();
    // A callback that saw the flag just before it fell may push an event `arrived` misses; this
    // gives it time.
    std::this_thread::sleep_for(50ms);
    // Under load the consumer may lag behind; what arrived before the stop is still
    // stored. A consumer that has gone (no listener) is not waited for long.
    const auto give_up = MonotonicClock::now() + 2s;
    // Dropped events count as handled too: with 120 arrived and 117 handled, three thinned moves
    // still end the wait.
    while (buffer_->handled.load() < arrived && MonotonicClock::now() < give_up) {
        std::this_thread::sleep_for(1ms);
    }
    std::lock_guard lock(buffer_->events_mutex);
    return convert_events(buffer_->events);
}

}  // namespace dovrenik
