#pragma once
// The threads that serve the endpoint's requests. A connection holds a thread while its
// request is read quickly and answered, and a tool may wait for minutes
// (wait_for_completion), so a fixed pool would let a few waiting agents starve everyone
// else. This pool starts a thread whenever no idle one can take a new connection, up to a
// ceiling as high as the cap on connections, and lets threads that stay idle for a while
// end. The ceiling holds for every job: a connection holds at most one thread, so at the
// ceiling the connection cap pushes one out, and its thread comes free.
//
// Ordinary jobs may be bounded in how many run at once. Those beyond the bound wait in
// the queue, not in a thread, and the thread that ends one takes the next without
// sleeping: a flood of them costs whoever enqueues them no thread to wake.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

namespace dovrenik::mcp {

class ConnectionPool {
  public:
    static constexpr std::size_t kDefaultMaxThreads = 256;
    static constexpr std::size_t kKeptIdleThreads = 4;
    static constexpr std::chrono::seconds kIdleLifetime{30};

    // `ordinary_at_once`: how many ordinary jobs run at the same time (0: no bound).
    explicit ConnectionPool(std::size_t max_threads = kDefaultMaxThreads,
                            std::size_t ordinary_at_once = 0);
    ~ConnectionPool();
    ConnectionPool(const ConnectionPool&) = delete;
    ConnectionPool& operator=(const ConnectionPool&) = delete;

    // An urgent job (a request with the token) goes before the others waiting, and gets a
    // thread of its own when none is idle, below the ceiling: requests without the token,
    // however many, cannot make it wait behind them.
    void enqueue(std::function<void()> job, bool urgent = false);
    // Several ordinary jobs at once: one lock, and no more threads woken than may start.
    void enqueue_ordinary(std::vector<std::function<void()>>& jobs);
    // Lets queued jobs finish, then waits until every thread has ended.
    void shutdown();

    std::size_t thread_count();

  private:
    void work();
    // After jobs were queued: wakes idle threads and starts new ones, up to the ceiling,
    // for those that may start now.
    void dispatch(std::unique_lock<std::mutex>& lock);
    // Queued jobs that a thread may start now. Called with the mutex held.
    std::size_t startable() const;

    const std::size_t max_threads_;
    const std::size_t ordinary_at_once_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable all_ended_;
    std::deque<std::function<void()>> urgent_jobs_;
    std::deque<std::function<void()>> ordinary_jobs_;
    std::size_t ordinary_running_ = 0;
    std::size_t threads_ = 0;
    std::size_t idle_ = 0;
    bool stopping_ = false;
};

}  // namespace dovrenik::mcp
