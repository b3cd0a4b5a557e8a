#include "mcp/connection_pool.hpp"

#include <thread>

namespace dovrenik::mcp {

ConnectionPool::ConnectionPool(std::size_t max_threads) : max_threads_(max_threads) {}

// Called by its own name: in the destructor a derived override is gone already.
ConnectionPool::~ConnectionPool() { ConnectionPool::shutdown(); }

void ConnectionPool::enqueue(std::function<void()> job, bool urgent) {
    bool start_thread = false;
    {
        std::lock_guard lock(mutex_);
        if (urgent) {
            jobs_.push_front(std::move(job));
        } else {
            jobs_.push_back(std::move(job));
        }
        if (idle_ < jobs_.size() && (threads_ < max_threads_ || urgent)) {
            ++threads_;
            start_thread = true;
        }
    }
    if (start_thread) {
        try {
            std::thread([this] { work(); }).detach();
        } catch (const std::system_error&) {
            // No thread to be had: the job waits for one of the running threads.
            std::lock_guard lock(mutex_);
            --threads_;
        }
    }
    wake_.notify_one();
}

void ConnectionPool::shutdown() {
    std::unique_lock lock(mutex_);
    stopping_ = true;
    wake_.notify_all();
    all_ended_.wait(lock, [this] { return threads_ == 0; });
}

std::size_t ConnectionPool::thread_count() {
    std::lock_guard lock(mutex_);
    return threads_;
}

void ConnectionPool::work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        ++idle_;
        bool woken =
            wake_.wait_for(lock, kIdleLifetime, [this] { return stopping_ || !jobs_.empty(); });
        --idle_;
        if (jobs_.empty() && (stopping_ || (!woken && threads_ > kKeptIdleThreads))) break;
        if (jobs_.empty()) continue;
        auto job = std::move(jobs_.front());
        jobs_.pop_front();
        lock.unlock();
        job();
        job = nullptr;
        lock.lock();
    }
    --threads_;
    if (threads_ == 0) all_ended_.notify_all();
}

}  // namespace dovrenik::mcp
