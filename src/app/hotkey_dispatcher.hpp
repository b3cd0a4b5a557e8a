#pragma once
// Turns presses of the three global hot keys into run-control changes and events for
// the page. It stops a running playback or script itself; everything else the page
// decides. Only the record key is debounced.

#include <chrono>
#include <functional>
#include <optional>

#include "bridge/event_sink.hpp"
#include "common/channel.hpp"
#include "engine/input/hotkey_event.hpp"
#include "service/app_state.hpp"

namespace dovrenik {

class HotkeyDispatcher {
  public:
    using MonotonicClock = std::function<std::chrono::steady_clock::time_point()>;
    static constexpr std::chrono::milliseconds record_debounce{500};

    HotkeyDispatcher(
        AppState& state, EventSink& events,
        MonotonicClock clock = [] { return std::chrono::steady_clock::now(); });

    // Acts on one press completely; a failed event send is dropped.
    void handle(HotkeyEvent event);

    // Takes presses off the channel one at a time, for ever: the recorder keeps a
    // sending end for the life of the process.
    [[noreturn]] void run(Channel<HotkeyEvent>& receiver);

  private:
    void on_record();
    void on_play();
    void on_pause();

    AppState& state_;
    EventSink& events_;
    MonotonicClock clock_;
    std::optional<std::chrono::steady_clock::time_point> last_accepted_record_;
};

// Starts the dispatcher on a worker of its own, detached; it is never joined.
void start_hotkey_dispatcher(AppState& state, EventSink& events, ChannelPtr<HotkeyEvent> receiver);

}  // namespace dovrenik
