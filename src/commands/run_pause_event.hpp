#pragma once
// Every pause and resume of a run is reported to both windows, so that the main window's
// header and the mini player show the same state however the pause was made.

#include <string>
#include <string_view>
#include <utility>

#include "bridge/event_sink.hpp"
#include "common/json_writer.hpp"

namespace dovrenik {

// `kind` is "macro" or "script".
inline void report_run_paused(EventSink& events, std::string_view kind, bool paused) {
    std::string payload = "{\"kind\":";
    append_json_string(payload, kind);
    payload += paused ? ",\"paused\":true}" : ",\"paused\":false}";
    events.emit("run_paused_changed", std::move(payload));
}

}  // namespace dovrenik
