#pragma once
// What records, plays and runs now, and which of it is paused: the run flags read
// together and numbered, so that a window which gets two readings in the wrong order keeps
// the later one. Every change of a run's flags is followed by a reading sent to the
// windows as `run_state_changed`; `get_run_state` answers one.

#include <cstdint>
#include <mutex>
#include <string>

#include "bridge/event_sink.hpp"
#include "engine/playback/run_flags.hpp"
#include "engine/recording/recorder.hpp"

namespace dovrenik {

struct RunState {
    // Higher for a later reading, from 1.
    std::uint64_t serial = 0;
    bool recording = false;
    bool recording_paused = false;
    bool playing = false;
    bool playback_paused = false;
    bool script_running = false;
    bool script_paused = false;
};

// {"serial":…,"recording":…,"recording_paused":…,"playing":…,"playback_paused":…,
// "script_running":…,"script_paused":…}
std::string run_state_json(const RunState& state);

class RunStateReporter {
  public:
    RunStateReporter(const RecorderShared& recorder, const RunFlags& player,
                     const RunFlags& script_runner);
    RunStateReporter(const RunStateReporter&) = delete;
    RunStateReporter& operator=(const RunStateReporter&) = delete;

    // The flags as they are now. Any thread.
    RunState read();
    // A reading sent as `run_state_changed`, after a change of the flags. Any thread.
    void report(EventSink& events);

  private:
    const RecorderShared& recorder_;
    const RunFlags& player_;
    const RunFlags& script_runner_;
    // Numbers the readings in the order they are taken.
    std::mutex mutex_;
    std::uint64_t last_serial_ = 0;
};

}  // namespace dovrenik
