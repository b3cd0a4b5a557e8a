#pragma once
// Hands work to the thread that runs the GLib main loop.

#include <chrono>
#include <functional>
#include <future>
#include <memory>

namespace dovrenik {

// Runs `task` at once when called on the thread that owns the default main context (the
// running event loop), else queues it there. Safe from any thread.
void post_to_main_loop(std::function<void()> task);

// Always queues `task` for a later turn of the loop, also from the loop's own thread.
void post_to_main_loop_later(std::function<void()> task);

// Queues `task` for a turn of the loop once `delay` has passed.
void post_to_main_loop_after(std::chrono::milliseconds delay, std::function<void()> task);

// Runs `task` on the loop's thread and waits for its value. Called from another thread
// it blocks until the loop has run the task.
template <typename Task>
auto run_on_main_and_wait(Task task) -> decltype(task()) {
    using Value = decltype(task());
    auto promise = std::make_shared<std::promise<Value>>();
    auto future = promise->get_future();
    post_to_main_loop([promise, task = std::move(task)]() mutable { promise->set_value(task()); });
    return future.get();
}

}  // namespace dovrenik
