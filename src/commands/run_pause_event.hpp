#pragma once
// Pausing and resuming a run, the same for the macro player and the script runner. Every
// pause taken and every resume of a running run is reported to both windows, so that the
// main window's header and the mini player show the same state however the pause was made.

#include <string>
#include <string_view>
#include <utility>

#include "bridge/event_sink.hpp"
#include "common/json_writer.hpp"
#include "engine/playback/run_flags.hpp"

namespace dovrenik {

// `kind` is "macro" or "script".
inline void report_run_paused(EventSink& events, std::string_view kind, bool paused) {
    std::string payload = "{\"kind\":";
    append_json_string(payload, kind);
    payload += paused ? ",\"paused\":true}" : ",\"paused\":false}";
    events.emit("run_paused_changed", std::move(payload));
}

// A pause takes only while the run lasts.
inline void pause_run(RunFlags& flags, EventSink& events, std::string_view kind) {
    if (!flags.is_running.load()) return;
    flags.paused.store(true);
    report_run_paused(events, kind, true);
}

inline void resume_run(RunFlags& flags, EventSink& events, std::string_view kind) {
    flags.paused.store(false);
    if (flags.is_running.load()) report_run_paused(events, kind, false);
}

}  // namespace dovrenik
