#include "app/hotkey_dispatcher.hpp"

#include <exception>
#include <utility>

#include "bridge/event_names.hpp"
#include "common/task_pool.hpp"

namespace dovrenik {

HotkeyDispatcher::HotkeyDispatcher(AppState& state, EventSink& events, MonotonicClock clock)
    : state_(state), events_(events), clock_(std::move(clock)) {}

void HotkeyDispatcher::handle(HotkeyEvent event) {
    try {
        switch (event) {
            case HotkeyEvent::Record:
                on_record();
                break;
            case HotkeyEvent::Play:
                on_play();
                break;
            case HotkeyEvent::Pause:
                on_pause();
                break;
        }
    } catch (const std::exception&) {
        // A web view that cannot take an event costs that event only; the loop goes on.
    }
}

void HotkeyDispatcher::on_record() {
    auto now = clock_();
    // Exactly the debounce interval after the last accepted press is accepted; a dropped
    // press does not move the reference time.
    if (last_accepted_record_ && now - *last_accepted_record_ < record_debounce) return;
    last_accepted_record_ = now;
    events_.emit(event_names::recording_toggle_requested, "null");
}

void HotkeyDispatcher::on_play() {
    RunFlags& player = state_.player.flags();
    RunFlags& runner = state_.script_runner.flags();
    // A paused run is ended, not resumed.
    if (player.is_running.load()) {
        player.request_stop();
    } else if (runner.is_running.load()) {
        runner.request_stop();
    } else if (!state_.recorder->shared().is_recording.load()) {
        events_.emit(event_names::playback_toggle_requested, "null");
    }
}

void HotkeyDispatcher::on_pause() {
    RecorderShared& recorder = state_.recorder->shared();
    if (recorder.is_recording.load()) {
        bool paused = !recorder.is_paused.load();
        recorder.is_paused.store(paused);
        events_.emit(event_names::recording_paused_changed, paused ? "true" : "false");
    } else {
        events_.emit(event_names::pause_toggle_requested, "null");
    }
}

void HotkeyDispatcher::run(Channel<HotkeyEvent>& receiver) {
    for (;;) handle(receiver.receive());
}

void start_hotkey_dispatcher(AppState& state, EventSink& events, ChannelPtr<HotkeyEvent> receiver) {
    // The dispatcher waits on its channel for the whole life of the process, so it gets a
    // worker of its own instead of holding a pool thread.
    TaskPool::spawn_blocking([&state, &events, receiver = std::move(receiver)] {
        HotkeyDispatcher dispatcher(state, events);
        dispatcher.run(*receiver);
    });
}

}  // namespace dovrenik
