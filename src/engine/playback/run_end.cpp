/*
 * Announces the end of a run as two events in a fixed order, the outcome first and then the stop
 * event of its kind.
 */
#include "engine/playback/run_end.hpp"

#include <utility>

#include "bridge/event_names.hpp"
#include "storage/schema_json.hpp"

namespace dovrenik {

void tell_run_end(EventSink& events, ScheduleTargetType kind, RunOutcome outcome,
                  std::string stopped_payload) {
    events.emit(event_names::run_ended, write_json(RunEnd{kind, outcome}, JsonStyle::Compact));
    // Every kind other than Macro is told as a script stop.
    if (kind == ScheduleTargetType::Macro) {
        events.emit(event_names::playback_stopped, std::move(stopped_payload));
    } else {
        events.emit(event_names::script_stopped, std::move(stopped_payload));
    }
}

}  // namespace dovrenik
