#pragma once
// AppState: the one shared state of the process. It lives from start-up until the process
// exits and is never replaced; commands, the hot-key dispatcher and the MCP server borrow
// it, and the engine's threads hold shared references to the members they use.
//
// Only declarations and trivial construction live here, so that the command bodies and
// the MCP server can include it without linking the application library; AppState::create
// (which reads nothing) and load_app_state (which reads settings.json) are in app/state.cpp.

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "common/channel.hpp"
#include "common/guarded_value.hpp"
#include "engine/image/screen_capture.hpp"
#include "engine/input/hotkey_event.hpp"
#include "engine/input/input_display.hpp"
#include "engine/playback/player.hpp"
#include "engine/recording/recorder.hpp"
#include "engine/scheduler/scheduler.hpp"
#include "script/script_runner.hpp"
#include "service/mcp_token.hpp"
#include "storage/schema.hpp"

namespace dovrenik {

struct AppState;

// AppState::create answers the state together with the receiving end of the hot-key channel.
struct AppStateAndReceiver {
    std::unique_ptr<AppState> state;
    ChannelPtr<HotkeyEvent> hotkey_receiver;
};

struct AppState {
    // The members in their order; none is ever replaced, only their contents change.
    std::unique_ptr<Recorder> recorder;
    Player player;
    ScriptRunner script_runner;
    // A recording that has been stopped but not yet named and saved.
    GuardedValue<std::optional<std::vector<MacroEvent>>> pending_recording;
    // The settings in memory, as loaded at start and then changed by the settings commands.
    GuardedValue<AppSettings> settings;
    // Setters' changes whose save failed, made again on the file by the next save; read
    // and written only while `settings` is locked.
    std::vector<std::function<void(AppSettings&)>> unsaved_setting_changes;
    SchedulerService scheduler;
    // The screen capture layer of this session (X11, Wayland or the portal), set at
    // start-up; commands, the screen statements and the MCP tool capture through it.
    std::shared_ptr<CaptureLayer> screen_capture;
    // Whether the session has the X display that recording, playback and input need, set
    // at start-up; none (tests of lower modules) counts as there.
    std::shared_ptr<InputDisplay> input_display;
    // The MCP token, computed once per process at its first use by the page or the server.
    mcp::McpToken mcp_token;

    // Plain construction: the recorder's codes stay as the recorder made them. Tests of
    // lower modules build a state this way.
    AppState(std::unique_ptr<Recorder> recorder_in, AppSettings settings_in)
        : recorder(std::move(recorder_in)), settings(std::move(settings_in)) {}
    AppState(const AppState&) = delete;
    AppState& operator=(const AppState&) = delete;

    // From settings already read: a new recorder, the three hot-key names
    // turned into codes where the key-name table knows them, the pointer-move interval
    // capped to 32 bits; the record is kept exactly as given.
    static AppStateAndReceiver create(AppSettings settings);
};

// AppState::create as start-up runs it: settings.json read with the settings store (defaults
// when that read fails, silently), then AppState::create.
AppStateAndReceiver load_app_state();

}  // namespace dovrenik
