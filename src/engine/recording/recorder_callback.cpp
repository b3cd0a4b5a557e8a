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
    // Input this application synthesised (a playback, a script run) is recorded like any
    // other, but never fires a hot key: a macro holding the play key would stop itself.
    if (const auto* press = std::get_if<input_event::KeyPress>(&event);
        press != nullptr && source == InputSource::Desktop && shared_->hotkeys_armed.load()) {
        const std::uint32_t code = key_to_vk(press->key.key);
        if (code != 0 && shared_->hotkey_suspension.admits_press(code)) {
            if (code == shared_->record_hotkey_vk.load()) {
                hotkeys_->send(HotkeyEvent::Record);
            } else if (code == shared_->play_hotkey_vk.load()) {
                hotkeys_->send(HotkeyEvent::Play);
            } else if (code == shared_->pause_hotkey_vk.load()) {
                hotkeys_->send(HotkeyEvent::Pause);
            }
        }
    }
    if (shared_->is_recording.load() && !shared_->is_paused.load()) {
        // Read after the flags, so an accepted event is never older than its recording.
        raw_events_->push(RawEvent{event, MonotonicClock::now(), 0, time});
        buffer_->forwarded.fetch_add(1);
    }
}

}  // namespace dovrenik
