#pragma once
// The global input recorder: one per process, inside AppState. The flags and codes are
// shared with the input listener's thread and the consumer, so they are
// reference-counted atomics, read and written sequentially consistent.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "common/channel.hpp"
#include "engine/input/hotkey_event.hpp"
#include "engine/input/hotkey_suspension.hpp"
#include "engine/input/input_listener.hpp"
#include "engine/recording/recording_buffer.hpp"
#include "storage/schema.hpp"

namespace dovrenik {

struct RecorderShared {
    std::atomic<bool> is_recording{false};
    std::atomic<bool> is_paused{false};
    std::atomic<std::uint32_t> record_hotkey_vk{120};  // F9
    std::atomic<std::uint32_t> play_hotkey_vk{116};    // F5
    std::atomic<std::uint32_t> pause_hotkey_vk{117};   // F6
    // Least whole milliseconds between two stored pointer moves; 0 keeps every move.
    std::atomic<std::uint32_t> mouse_move_interval{0};
    std::atomic<bool> listener_started{false};
    // Off in a process that shares its profile with an earlier one, which keeps the hot
    // keys: one press must act once.
    std::atomic<bool> hotkeys_armed{true};
    // Held while the settings capture a new key.
    HotkeySuspension hotkey_suspension;
};

class Recorder {
  public:
    // The recorder and the receiving end of the hot-key channel.
    static std::pair<std::unique_ptr<Recorder>, ChannelPtr<HotkeyEvent>> create();

    RecorderShared& shared() { return *shared_; }
    const std::shared_ptr<RecorderShared>& shared_ptr() const { return shared_; }
    const ChannelPtr<HotkeyEvent>& hotkey_sender() const { return hotkey_sender_; }
    const std::shared_ptr<RecordingBuffer>& buffer() const { return buffer_; }

    // Once per process: runs `listener` on a thread of its own for as long as it listens,
    // and the consumer that stores recorded events on another. Returns at once, without
    // waiting for the listening to begin; a listener that cannot start ends its thread
    // silently (no hot keys, empty recordings). Later calls do nothing. `on_listening`
    // runs once on the listener's thread when the listening begins: from then on no
    // press is missed.
    void start_listener(std::shared_ptr<InputListener> listener,
                        std::function<void()> on_listening = {});
    // True once the listener delivers events.
    bool is_listening() const { return listening_->load(); }

    // Begins a recording; nothing while one runs.
    void start();
    // Ends the recording (also when none runs), waits 50 ms for events already taken off
    // the queue, and converts the buffer. The buffer stays until the next start, so a
    // second stop returns the same steps.
    std::vector<MacroEvent> stop();

  private:
    Recorder() = default;
    std::shared_ptr<RecorderShared> shared_ = std::make_shared<RecorderShared>();
    ChannelPtr<HotkeyEvent> hotkey_sender_ = std::make_shared<Channel<HotkeyEvent>>();
    std::shared_ptr<RecordingBuffer> buffer_ = std::make_shared<RecordingBuffer>();
    std::shared_ptr<std::atomic<bool>> listening_ = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace dovrenik
