#include "engine/playback/run_state.hpp"

#include <fmt/format.h>

namespace dovrenik {

std::string run_state_json(const RunState& state) {
    return fmt::format(
        "{{\"serial\":{},\"recording\":{},\"recording_paused\":{},\"playing\":{},"
        "\"playback_paused\":{},\"script_running\":{},\"script_paused\":{}}}",
        state.serial, state.recording, state.recording_paused, state.playing, state.playback_paused,
        state.script_running, state.script_paused);
}

RunStateReporter::RunStateReporter(const RecorderShared& recorder, const RunFlags& player,
                                   const RunFlags& script_runner)
    : recorder_(recorder), player_(player), script_runner_(script_runner) {}

RunState RunStateReporter::read() {
    std::lock_guard lock(mutex_);
    RunState state;
    state.serial = ++last_serial_;
    state.recording = recorder_.is_recording.load();
    // A pause outlives its run in the flags until the next start; it is shown only with one.
    state.recording_paused = state.recording && recorder_.is_paused.load();
    state.playing = player_.is_running.load();
    state.playback_paused = state.playing && player_.paused.load();
    state.script_running = script_runner_.is_running.load();
    state.script_paused = state.script_running && script_runner_.paused.load();
    return state;
}

void RunStateReporter::report(EventSink& events) {
    events.emit("run_state_changed", run_state_json(read()));
}

}  // namespace dovrenik
