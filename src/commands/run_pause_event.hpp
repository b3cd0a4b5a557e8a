#pragma once
// Pausing and resuming a run, the same for the macro player and the script runner. Every
// pause taken and every resume of a running run is reported to both windows, so that the
// main window's header and the mini player show the same state however the pause was made.

#include <string>
#include <string_view>

#include "bridge/event_names.hpp"
#include "bridge/event_sink.hpp"
#include "engine/playback/run_flags.hpp"
#include "storage/schema_json.hpp"

namespace dovrenik {

// `kind` is "macro" or "script".
inline void report_run_paused(EventSink& events, std::string_view kind, bool paused) {
    events.emit(event_names::run_paused_changed,
                write_json(RunPaused{std::string(kind), paused}, JsonStyle::Compact));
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
