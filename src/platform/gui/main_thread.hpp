#pragma once
// Hands work to the thread that runs the GLib main loop.

#include <functional>

namespace dovrenik {

// Runs `task` at once when called on the thread that owns the default main context (the
// running event loop), else queues it there. Safe from any thread.
void post_to_main_loop(std::function<void()> task);

// Always queues `task` for a later turn of the loop, also from the loop's own thread.
void post_to_main_loop_later(std::function<void()> task);

}  // namespace dovrenik
