/*
 * Builds the callbacks through which a script run reports to the page, each turning its report
 * into JSON for the event sink.
 */
#include "script/script_run_events.hpp"

#include "bridge/event_names.hpp"
#include "common/json_writer.hpp"
#include "engine/playback/run_end.hpp"
#include "storage/schema_json.hpp"

namespace dovrenik {
namespace {

std::string json_string(std::string_view text) {
    std::string out;
    append_json_string(out, text);
    return out;
}

}  // namespace

ScriptRunCallbacks script_run_events(EventSink& events, const std::string& script_name) {
    ScriptRunCallbacks callbacks;
    callbacks.progress = [&events](std::uint64_t step, std::uint64_t total) {
        // Sent before the statement runs and counted from 0: with 3 statements the steps are 0, 1
        // and 2.
        events.emit(event_names::script_progress,
                    write_json(ScriptProgress{step, total}, JsonStyle::Compact));
    };
    callbacks.print = [&events](const std::string& text) {
        events.emit(event_names::script_print, json_string(text));
    };
    // The name is encoded now and kept by value, as the caller's string may be gone when the run
    // ends.
    callbacks.stopped = [&events, payload = json_string(script_name)](RunOutcome outcome) {
        tell_run_end(events, ScheduleTargetType::Script, outcome, payload);
    };
    return callbacks;
}

}  // namespace dovrenik
