/*
 * Worker threads share one mutex-guarded queue: spawn appends at the back and workers take from
 * the front, so tasks leave it in posting order. Destruction raises the stop flag, wakes the
 * workers and joins them. Threads made by spawn_blocking stand outside this and are not waited
 * for.
 */
#include "common/task_pool.hpp"

#include <algorithm>

namespace dovrenik {

TaskPool::TaskPool(std::size_t thread_count) {
    if (thread_count == 0) {
        thread_count = std::max<std::size_t>(8, std::thread::hardware_concurrency());
    }
    threads_.reserve(thread_count);
    for (std::size_t i = 0; i < thread_count; ++i) threads_.emplace_back([this] { work(); });
}

TaskPool::~TaskPool() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (auto& thread : threads_) thread.join();
}

void TaskPool::spawn(std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(task));
    }
    wake_.notify_one();
}

void TaskPool::spawn_blocking(std::function<void()> task) { std::thread(std::move(task)).detach(); }

void TaskPool::work() {
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            // Stopping alone does not end a worker: tasks still queued at destruction are run
            // first.
            if (queue_.empty()) return;
            task = std::move(queue_.front());
            queue_.pop_front();
        }
        task();
    }
}

}  // namespace dovrenik
