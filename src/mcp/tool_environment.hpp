#pragma once
// What the tool bodies reach: the run-control flags of the recorder, the player and the
// script runner, the page's event sink, the starts of runs behind a small interface and
// the screen's capture layer (the server wires the real engine in; tests wire fakes).

#include <cstdint>
#include <mutex>
#include <string>

#include "bridge/event_sink.hpp"
#include "common/result.hpp"
#include "engine/image/screen_capture.hpp"
#include "engine/input/input_display.hpp"
#include "engine/playback/player.hpp"
#include "engine/recording/recorder.hpp"
#include "script/script_command.hpp"
#include "script/script_runner.hpp"
#include "storage/schema.hpp"

namespace dovrenik::mcp {

enum class StartOutcome { Started, AlreadyRunning };

// Told of each pause of wait_for_completion before the pause: tests watch the pauses to
// know that a wait has seen the run.
class WaitObserver {
  public:
    virtual ~WaitObserver() = default;
    virtual void pausing() = 0;
};

// Hands a run over to the player or the script runner. Each start is one test-and-set of
// the runner's own flag: AlreadyRunning when a run of that runner was going.
class RunLauncher {
  public:
    virtual ~RunLauncher() = default;
    // The events exactly as stored; the stopped event carries the macro's name.
    virtual StartOutcome start_macro(const MacroData& macro, double speed,
                                     std::uint32_t loop_count) = 0;
    // An error text when script runs cannot be started at all.
    virtual Result<StartOutcome> start_script(const std::string& script_name,
                                              StatementList statements, double speed,
                                              std::uint32_t loop_count) = 0;
};

struct ToolEnvironment {
    ToolEnvironment(EventSink& events_in, RecorderShared& recorder_in, RunFlags& player_in,
                    RunFlags& script_runner_in, RunLauncher& launcher_in, CaptureLayer& capture_in)
        : events(events_in),
          recorder(recorder_in),
          player(player_in),
          script_runner(script_runner_in),
          launcher(launcher_in),
          capture(capture_in) {}
    ToolEnvironment(const ToolEnvironment&) = delete;
    ToolEnvironment& operator=(const ToolEnvironment&) = delete;

    EventSink& events;
    RecorderShared& recorder;
    RunFlags& player;
    RunFlags& script_runner;
    RunLauncher& launcher;
    CaptureLayer& capture;
    WaitObserver* wait_observer = nullptr;
    // Whether the session has an X display to play macros through; none counts as there.
    InputDisplay* input_display = nullptr;
    // Held across the busy test and the start, so that two racing run tools start at
    // most one run between them.
    std::mutex run_start_mutex;
    // Captures are made one at a time: a capture layer holds one display connection.
    std::mutex capture_mutex;
};

}  // namespace dovrenik::mcp
