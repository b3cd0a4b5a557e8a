#pragma once
// The end of a playback or script run as the windows hear it: `run_ended` with how the run
// ended, then its own stop event (`playback_stopped` or `script_stopped`) with its name,
// both from the run's thread, one right after the other. The windows get events in the
// order they were sent, so a window takes the `run_ended` just before a stop event as
// that run's; the stop events themselves say no more than before.

#include <string>

#include "bridge/event_sink.hpp"
#include "storage/schema.hpp"

namespace dovrenik {

// `kind` Macro sends `playback_stopped`, Script `script_stopped`; `stopped_payload` is
// the run's name as a JSON string.
void tell_run_end(EventSink& events, ScheduleTargetType kind, RunOutcome outcome,
                  std::string stopped_payload);

}  // namespace dovrenik
