#pragma once
// The threads that serve the endpoint's requests. A connection holds a thread while its
// request is read quickly and answered, and a tool may wait for minutes
// (wait_for_completion), so a fixed pool would let a few waiting agents starve everyone
// else. This pool starts a thread whenever no idle one can take a new connection, up to a
// generous ceiling, and lets threads that stay idle for a while end.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

namespace dovrenik::mcp {

class ConnectionPool {
  public:
    static constexpr std::size_t kDefaultMaxThreads = 256;
    static constexpr std::size_t kKeptIdleThreads = 4;
    static constexpr std::chrono::seconds kIdleLifetime{30};

    explicit ConnectionPool(std::size_t max_threads = kDefaultMaxThreads);
    ~ConnectionPool();
    ConnectionPool(const ConnectionPool&) = delete;
    ConnectionPool& operator=(const ConnectionPool&) = delete;

    // An urgent job (a request with the token) goes before the others waiting, and gets a
    // thread of its own when none is idle, even at the ceiling: requests without the
    // token, however many, cannot make it wait behind them.
    void enqueue(std::function<void()> job, bool urgent = false);
    // Lets queued jobs finish, then waits until every thread has ended.
    void shutdown();

    std::size_t thread_count();

  private:
    void work();

    const std::size_t max_threads_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable all_ended_;
    std::deque<std::function<void()>> jobs_;
    std::size_t threads_ = 0;
    std::size_t idle_ = 0;
    bool stopping_ = false;
};

}  // namespace dovrenik::mcp
