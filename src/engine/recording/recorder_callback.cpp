#include "engine/recording/recorder_callback.hpp"

namespace dovrenik {

RecorderCallback::RecorderCallback(std::shared_ptr<RecorderShared> shared,
                                   ChannelPtr<HotkeyEvent> hotkeys,
                                   std::shared_ptr<RawEventQueue> raw_events,
                                   std::shared_ptr<RecordingBuffer> buffer,
                                   std::shared_ptr<std::atomic<bool>> listening,
                                   std::function<void()> on_listening)
    : shared_(std::move(shared)),
      hotkeys_(std::move(hotkeys)),
      raw_events_(std::move(raw_events)),
      buffer_(std::move(buffer)),
      listening_(std::move(listening)),
      on_listening_(std::move(on_listening)) {}

void RecorderCallback::on_listening() {
    if (listening_) listening_->store(true);
    if (on_listening_) on_listening_();
}

void RecorderCallback::on_input(const InputEvent& event, InputSource source, ServerTime time) {
    if (leaves_out(event, source)) return;
    if (shared_->is_recording.load() && !shared_->is_paused.load()) {
        // Read after the flags, so an accepted event is never older than its recording.
        raw_events_->push(RawEvent{event, MonotonicClock::now(), 0, time});
        buffer_->forwarded.fetch_add(1);
    }
}

bool RecorderCallback::leaves_out(const InputEvent& event, InputSource source) {
    if (const auto* release = std::get_if<input_event::KeyRelease>(&event)) {
        const auto index = static_cast<std::size_t>(release->key.key);
        down_keys_.reset(index);
        // Input this application synthesised (a playback, a script run) is recorded like
        // any other, but never fires a hot key: a macro holding the play key would stop
        // itself.
        if (source != InputSource::Desktop || !held_command_keys_.test(index)) return false;
        held_command_keys_.reset(index);
        return true;
    }
    const auto* press = std::get_if<input_event::KeyPress>(&event);
    if (press == nullptr) return false;
    const auto index = static_cast<std::size_t>(press->key.key);
    // A key held down repeats its press until it is released: the repeats belong to the
    // first press, whoever made it, and are no presses of a hot key. A play key held a
    // little long (or pressed by a client the loaded server serves late) would otherwise
    // stop a replay and start it again.
    const bool repeated = down_keys_.test(index);
    down_keys_.set(index);
    if (source != InputSource::Desktop) return false;
    if (repeated) return held_command_keys_.test(index);
    if (!shared_->hotkeys_armed.load()) return false;
    const std::uint32_t code = key_to_vk(press->key.key);
    // While a page captures a new hot key, the keys pressed there are the page's alone.
    if (code == 0 || !shared_->hotkey_suspension.admits_press(code)) return false;
    bool acts_on_recording = false;
    if (code == shared_->record_hotkey_vk.load()) {
        hotkeys_->send(HotkeyEvent::Record);
        acts_on_recording = true;
    } else if (code == shared_->play_hotkey_vk.load()) {
        hotkeys_->send(HotkeyEvent::Play);
    } else if (code == shared_->pause_hotkey_vk.load()) {
        hotkeys_->send(HotkeyEvent::Pause);
        acts_on_recording = shared_->is_recording.load();
    }
    // A press that starts, stops or pauses the recording is a command to this
    // application, not input for the one in front: neither it nor its release (which may
    // come after the recording has started) is recorded, or every replay would press it.
    if (!acts_on_recording) return false;
    held_command_keys_.set(index);
    return true;
}

}  // namespace dovrenik
