#include "app/setup_steps.hpp"

#include <memory>

#include "mcp/server.hpp"
#include "platform/x11/active_window_title.hpp"
#include "platform/x11/x11_input.hpp"

namespace dovrenik::setup_steps {

void connect_input(AppState& state, bool listen, std::function<void()> on_listening) {
    // The listener and the injectors share one registry of this process's injecting
    // clients, so they are made together.
    X11Input input = make_x11_input();
    state.player.set_injector_factory(input.injectors);
    state.script_runner.set_injector_factory(input.injectors);
    state.script_runner.set_text_typer(input.typer);
    if (listen) state.recorder->start_listener(input.listener, std::move(on_listening));
}

Status load_schedules(AppState& state) { return state.scheduler.load(); }

void start_scheduler_tasks(AppState& state, AppHandle& app, TaskPool&) {
    // The tasks loop for ever on threads of their own; the pool is not needed. The title
    // comes from the X server's events rather than from a program started twice a second.
    // Its task reads and waits on one thread, the only one that uses the connection.
    auto title = std::make_shared<ActiveWindowTitle>();
    state.scheduler.start_background_task(
        app, [title] { return title->read(); }, {},
        [title](std::optional<std::chrono::milliseconds> longest) {
            return title->wait_for_change(longest);
        });
}

void start_mcp_server(AppState& state, AppHandle& app, TaskPool&) {
    // The server serves for the life of the process, so it gets a thread of its own
    // rather than holding a pool thread for ever.
    TaskPool::spawn_blocking([&state, &app] {
        if (!state.screen_capture) return;
        mcp::start({app, state, state.mcp_token, *state.screen_capture});
    });
}

}  // namespace dovrenik::setup_steps
