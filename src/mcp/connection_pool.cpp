#include "mcp/connection_pool.hpp"

#include <algorithm>
#include <cstddef>
#include <new>
#include <thread>

namespace dovrenik::mcp {

ConnectionPool::ConnectionPool(std::size_t max_threads, std::size_t ordinary_at_once)
    : max_threads_(max_threads), ordinary_at_once_(ordinary_at_once) {}

// Called by its own name: in the destructor a derived override is gone already.
ConnectionPool::~ConnectionPool() { ConnectionPool::shutdown(); }

std::size_t ConnectionPool::startable() const {
    std::size_t ordinary = ordinary_jobs_.size();
    if (ordinary_at_once_ != 0) {
        std::size_t room =
            ordinary_at_once_ > ordinary_running_ ? ordinary_at_once_ - ordinary_running_ : 0;
        ordinary = std::min(ordinary, room);
    }
    return urgent_jobs_.size() + ordinary;
}

void ConnectionPool::enqueue(std::function<void()> job, bool urgent) {
    std::unique_lock lock(mutex_);
    (urgent ? urgent_jobs_ : ordinary_jobs_).push_back(std::move(job));
    dispatch(lock);
}

void ConnectionPool::enqueue_ordinary(std::vector<std::function<void()>>& jobs) {
    std::unique_lock lock(mutex_);
    std::size_t queued = 0;
    try {
        for (; queued < jobs.size(); ++queued) ordinary_jobs_.push_back(std::move(jobs[queued]));
    } catch (const std::bad_alloc&) {
        // The jobs queued so far run; the others stay with the caller for another try.
        jobs.erase(jobs.begin(), jobs.begin() + static_cast<std::ptrdiff_t>(queued));
        dispatch(lock);
        throw;
    }
    jobs.clear();
    dispatch(lock);
}

void ConnectionPool::dispatch(std::unique_lock<std::mutex>& lock) {
    // Ordinary jobs beyond the bound are taken by the threads that end the running ones:
    // nobody needs waking for them.
    std::size_t wanted = startable();
    std::size_t wakes = std::min(wanted, idle_);
    std::size_t allowed = threads_ < max_threads_ ? max_threads_ - threads_ : 0;
    std::size_t starts = std::min(wanted - wakes, allowed);
    // A thread counts as idle from its start, so that the jobs it is started for start no
    // other one.
    threads_ += starts;
    idle_ += starts;
    lock.unlock();
    for (; starts > 0; --starts) {
        try {
            std::thread([this] { work(); }).detach();
        } catch (const std::system_error&) {
            // No thread to be had: the jobs wait for the running threads.
            std::lock_guard relock(mutex_);
            threads_ -= starts;
            idle_ -= starts;
            break;
        }
    }
    for (; wakes > 0; --wakes) wake_.notify_one();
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
        bool woken =
            wake_.wait_for(lock, kIdleLifetime, [this] { return stopping_ || startable() > 0; });
        if (startable() == 0) {
            // Ordinary jobs still queued beyond the bound are left to the threads running
            // the others.
            if (stopping_ || (!woken && threads_ > kKeptIdleThreads)) break;
            continue;
        }
        // Urgent jobs go first.
        bool ordinary = urgent_jobs_.empty();
        auto& queue = ordinary ? ordinary_jobs_ : urgent_jobs_;
        auto job = std::move(queue.front());
        queue.pop_front();
        --idle_;
        if (ordinary) ++ordinary_running_;
        lock.unlock();
        job();
        job = nullptr;
        lock.lock();
        if (ordinary) --ordinary_running_;
        ++idle_;
    }
    --idle_;
    --threads_;
    if (threads_ == 0) all_ended_.notify_all();
}

}  // namespace dovrenik::mcp
