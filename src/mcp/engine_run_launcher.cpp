/*
 * Starts macro and script runs and wires their callbacks to the event sink. Each start builds its
 * callbacks first, then hands them to the player or script runner; progress goes out as compact
 * JSON, and the end goes through tell_run_end with the run's name as payload. Both starts report a
 * busy engine as AlreadyRunning, but learn of it differently: one tests a flag beforehand, the
 * other reads the runner's answer.
 */
#include "mcp/engine_run_launcher.hpp"

#include <nlohmann/json.hpp>

#include "bridge/event_names.hpp"
#include "engine/playback/run_end.hpp"
#include "mcp/protocol.hpp"
#include "storage/schema_json.hpp"

namespace dovrenik::mcp {

StartOutcome EngineRunLauncher::start_macro(const MacroData& macro, double speed,
                                            std::uint32_t loop_count) {
    // The player's own start is one test-and-set and tells nothing back; this test under
    // the tools' start lock is what lets the tool answer the busy text.
    if (player_.flags().is_running.load()) return StartOutcome::AlreadyRunning;
    // The callbacks capture the sink itself through this reference, not the launcher, so the sink
    // must outlive the run.
    EventSink& events = events_;
    // Built now and captured by value, since `macro` is only borrowed for this call. The name
    // becomes a quoted JSON string: a"b is sent as "a\"b".
    std::string stopped_payload = dump_compact(nlohmann::json(macro.name));
    player_.start(
        macro.events, speed, loop_count,
        [&events](std::uint64_t step_index, std::uint64_t total) {
            events.emit(event_names::playback_progress,
                        write_json(PlaybackProgress{step_index, total}, JsonStyle::Compact));
        },
        [&events, stopped_payload](RunOutcome outcome) {
            tell_run_end(events, ScheduleTargetType::Macro, outcome, stopped_payload);
        });
    return StartOutcome::Started;
}

Result<StartOutcome> EngineRunLauncher::start_script(const std::string& script_name,
                                                     StatementList statements, double speed,
                                                     std::uint32_t loop_count) {
    EventSink& events = events_;
    ScriptRunCallbacks callbacks;
    callbacks.progress = [&events](std::uint64_t step, std::uint64_t total) {
        events.emit(event_names::script_progress,
                    write_json(ScriptProgress{step, total}, JsonStyle::Compact));
    };
    callbacks.print = [&events](const std::string& text) {
        events.emit(event_names::script_print, dump_compact(nlohmann::json(text)));
    };
    std::string stopped_payload = dump_compact(nlohmann::json(script_name));
    callbacks.stopped = [&events, stopped_payload](RunOutcome outcome) {
        tell_run_end(events, ScheduleTargetType::Script, outcome, stopped_payload);
    };
    // No test beforehand: false from run() is what becomes AlreadyRunning.
    bool started =
        script_runner_.run(std::move(statements), speed, loop_count, std::move(callbacks));
    return started ? StartOutcome::Started : StartOutcome::AlreadyRunning;
}

}  // namespace dovrenik::mcp
