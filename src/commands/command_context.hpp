#pragma once
// What every command body receives beside its arguments: the shared state, the
// application handle (events to the page, windows, the main thread) and the pool that
// runs command bodies and long-lived tasks.

#include <string>

#include "bridge/app_handle.hpp"
#include "common/task_pool.hpp"
#include "service/app_state.hpp"

namespace dovrenik {

struct CommandContext {
    AppState& state;
    AppHandle& app;
    TaskPool& pool;
    // The window whose page called, empty when no page did.
    std::string caller_label{};
};

}  // namespace dovrenik
