/*
 * Reads the flags of the recorder, the player and the script runner into one numbered RunState and
 * writes it as compact JSON. read() takes the reading under a mutex, and report() sends one to the
 * event sink. The flags belong to others and are held by reference, so they must outlive the
 * reporter.
 */
#include "engine/playback/run_state.hpp"

#include "bridge/event_names.hpp"
#include "storage/declared_records.hpp"
#include "storage/json_fields.hpp"
#include "storage/record_check.hpp"

namespace dovrenik {
namespace {

using json_fields::required;
constexpr json_fields::Boolean flag;

// Ties each JSON name to its member; a new RunState field needs an entry here to be written.
constexpr auto run_state_table = json_fields::table<RunState>(
    "struct RunState",
    required("serial", &RunState::serial, json_fields::Unsigned<std::uint64_t>{}),
    required("recording", &RunState::recording, flag),
    required("recording_paused", &RunState::recording_paused, flag),
    required("playing", &RunState::playing, flag),
    required("playback_paused", &RunState::playback_paused, flag),
    required("script_running", &RunState::script_running, flag),
    required("script_paused", &RunState::script_paused, flag));
// Breaks the build when the table and the declared record disagree.
static_assert(
    record_check::holds<record_check::Described<run_state_table, declared::records::RunState>>);

}  // namespace

std::string run_state_json(const RunState& state) {
    return json_fields::to_text(run_state_table, state, JsonStyle::Compact);
}

RunStateReporter::RunStateReporter(const RecorderShared& recorder, const RunFlags& player,
                                   const RunFlags& script_runner)
    : recorder_(recorder), player_(player), script_runner_(script_runner) {}

RunState RunStateReporter::read() {
    // Covers both the numbering and the loads, so a higher serial never carries flags read earlier
    // than a lower one's. It does not stop the flags' owners from changing them between two loads.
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
    // The lock is already free when the event is sent, so two threads may emit readings 5 and 6 in
    // reverse; the serial tells which is later.
    events.emit(event_names::run_state_changed, run_state_json(read()));
}

}  // namespace dovrenik
