#pragma once
// The start-up steps that hand over to the engine, the scheduler and the MCP server, one
// function each, so that the setup hook reads as its list of steps and each step has
// one place where it meets its feature. A feature that is not built yet makes its step
// do nothing.

#include <functional>

#include "bridge/app_handle.hpp"
#include "common/result.hpp"
#include "common/task_pool.hpp"
#include "service/app_state.hpp"

namespace dovrenik::setup_steps {

// The X11 input layer: playbacks get their injector connections from it, and, when
// `listen` is set, the recorder's global input listener and its consumer start (once per
// process, without waiting for the listening to begin; `on_listening` runs on the
// listener's thread once it does).
void connect_input(AppState& state, bool listen, std::function<void()> on_listening = {});

// Replaces the scheduler's list with schedules.json; a missing file gives an empty list.
// The error is the outermost message of a failed load; the list then stays as it was.
Status load_schedules(AppState& state);

// The scheduler's due-time and window-focus tasks, detached.
void start_scheduler_tasks(AppState& state, AppHandle& app, TaskPool& pool);

// The MCP token (read, or made and stored in its file), then the MCP server, detached;
// the server reports a port it cannot bind on its own.
void start_mcp_server(AppState& state, AppHandle& app, TaskPool& pool);

}  // namespace dovrenik::setup_steps
