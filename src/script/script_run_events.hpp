#pragma once
// The callbacks of a script run that send its events to the page: `script_progress`
// {step, total}, `script_print` with the text, and at the end `run_ended` with how the
// run ended followed by `script_stopped` with the script's name.
// The run commands and the MCP run tool use the same ones, so the page sees both alike.

#include <string>

#include "bridge/event_sink.hpp"
#include "script/script_runner.hpp"

namespace dovrenik {

// `events` must outlive the run (the application's handle does).
ScriptRunCallbacks script_run_events(EventSink& events, const std::string& script_name);

}  // namespace dovrenik
