#pragma once
// The asynchronous pool that runs command bodies and long-lived tasks, and detached
// blocking workers for playback, script runs, the input listener and dialogs.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace dovrenik {

class TaskPool {
  public:
    explicit TaskPool(std::size_t thread_count = 0);
    ~TaskPool();
    TaskPool(const TaskPool&) = delete;
    TaskPool& operator=(const TaskPool&) = delete;

    // Runs `task` on one of the pool's threads. Tasks that loop forever should use
    // spawn_blocking so that they do not take a pool thread for good.
    void spawn(std::function<void()> task);

    // Runs `task` on a thread of its own, detached; it may block for as long as it likes.
    static void spawn_blocking(std::function<void()> task);

  private:
    void work();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> queue_;
    std::vector<std::thread> threads_;
    bool stopping_ = false;
};

}  // namespace dovrenik
