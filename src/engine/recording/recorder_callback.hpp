#pragma once
// The listener callback of the recorder: hot-key detection and the hand-off of recorded
// events. It runs on the listener's thread for every desktop event, so it only does a
// table lookup, a few atomic reads and at most two sends; the raw-event hand-off is a
// lock-free queue, and the hot-key channel is touched only on a hot-key press.

#include <atomic>
#include <bitset>
#include <functional>
#include <memory>

#include "common/channel.hpp"
#include "engine/input/hotkey_event.hpp"
#include "engine/input/input_listener.hpp"
#include "engine/recording/recorder.hpp"
#include "engine/recording/recording_buffer.hpp"
#include "engine/recording/spsc_queue.hpp"

namespace dovrenik {

using RawEventQueue = SpscQueue<RawEvent>;

class RecorderCallback : public InputCallback {
  public:
    RecorderCallback(std::shared_ptr<RecorderShared> shared, ChannelPtr<HotkeyEvent> hotkeys,
                     std::shared_ptr<RawEventQueue> raw_events,
                     std::shared_ptr<RecordingBuffer> buffer,
                     std::shared_ptr<std::atomic<bool>> listening,
                     std::function<void()> on_listening = {});

    void on_listening() override;
    void on_input(const InputEvent& event, InputSource source, ServerTime time) override;

  private:
    // Fires a hot key for a press, and tells whether the event is left out of recordings:
    // a press of the record hot key, a press of the pause hot key during a recording, the
    // repeats of either while it is held, and its release.
    bool leaves_out(const InputEvent& event, InputSource source);

    std::shared_ptr<RecorderShared> shared_;
    ChannelPtr<HotkeyEvent> hotkeys_;
    std::shared_ptr<RawEventQueue> raw_events_;
    std::shared_ptr<RecordingBuffer> buffer_;
    std::shared_ptr<std::atomic<bool>> listening_;
    std::function<void()> on_listening_;
    // Keys whose press was such a command and whose release is still to come. Only the
    // listener's thread touches them.
    std::bitset<input_key_count> held_command_keys_;
    // Keys pressed and not yet released, by anyone: a press of one of them is a repeat.
    // Only the listener's thread touches them.
    std::bitset<input_key_count> down_keys_;
};

}  // namespace dovrenik
