#pragma once
// The application without its windows: the one AppState, the pool, the command router
// and the setup hook. The desktop entry and the test driver both build it and differ
// only in the application handle they give it.

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "app/router.hpp"
#include "bridge/app_handle.hpp"
#include "bridge/command_bridge.hpp"
#include "common/result.hpp"
#include "common/task_pool.hpp"
#include "service/app_state.hpp"

namespace dovrenik {

struct WindowIcon {
    std::vector<std::uint8_t> rgba;
    int width = 0;
    int height = 0;
};

struct SetupOptions {
    // Decodes the embedded icon for the window "main"; none skips the icon step.
    std::function<Result<WindowIcon>()> icon;
    // The global input listener needs an X display.
    bool start_input_listener = true;
    // Runs once, on the listener's thread, when the listener hears every press.
    std::function<void()> on_input_listening;
    // The scheduler's tasks, the hot-key dispatcher and the MCP server; a one-shot run of
    // the test driver does without them.
    bool start_background_tasks = true;
    // False in a guest of a profile that another process holds: that process keeps the
    // scheduler's tasks and the hot keys, so a schedule or a press acts once.
    bool holds_profile = true;
};

class Application {
  public:
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    AppState& state() { return *state_; }
    TaskPool& pool() { return pool_; }
    // The handler of every command from the page.
    CommandHandler& router() { return router_; }

    // Once, on the main thread, before the first command is routed: the main window's
    // icon, the input listener, `x11_unavailable` when there is no X display, the
    // schedule load (a failure printed to standard error), the scheduler's tasks, the
    // hot-key dispatcher and the MCP server, in that order.
    // Started tasks are never joined. A second call does nothing.
    void setup_hook(AppHandle& app, const SetupOptions& options = {});

  private:
    friend std::unique_ptr<Application> build_application();
    explicit Application(AppStateAndReceiver state_and_receiver);

    std::unique_ptr<AppState> state_;
    ChannelPtr<HotkeyEvent> hotkey_receiver_;
    TaskPool pool_;
    Router router_;
    bool set_up_ = false;
};

// AppState from settings.json (hot-key names turned into codes, the pointer-move interval
// capped), the pool and the router.
std::unique_ptr<Application> build_application();

}  // namespace dovrenik
