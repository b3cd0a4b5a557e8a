#pragma once
// Runs one task on a thread of its own with a given stack size and waits for it.

#include <cstddef>
#include <functional>

namespace dovrenik {

// False when the thread could not be created; the task has then not run.
bool run_on_thread_with_stack(std::size_t stack_bytes, std::function<void()> task);

}  // namespace dovrenik
