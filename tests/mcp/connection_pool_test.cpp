// The threads that serve the endpoint: ordinary jobs beyond their bound wait in the queue
// rather than in threads, and an urgent job never waits behind them.

#include "mcp/connection_pool.hpp"

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <vector>

#include <gtest/gtest.h>

#include "mcp_test_support.hpp"

namespace dovrenik::mcp::testing {
namespace {

TEST(ConnectionPool, OrdinaryJobsBeyondTheirBoundWaitInTheQueueNotInThreads) {
    constexpr std::size_t kAtOnce = 2;
    constexpr std::size_t kJobs = 40;
    ConnectionPool pool(ConnectionPool::kDefaultMaxThreads, kAtOnce);
    HoldingGate held;
    for (std::size_t i = 0; i < kJobs; ++i) pool.enqueue([&] { held.pass(); });
    held.wait_until_held(kAtOnce);
    EXPECT_EQ(pool.thread_count(), kAtOnce);

    // The jobs handed over together keep to the same bound.
    std::vector<std::function<void()>> more;
    more.reserve(kJobs);
    for (std::size_t i = 0; i < kJobs; ++i) more.emplace_back([&] { held.pass(); });
    pool.enqueue_ordinary(more);
    EXPECT_EQ(pool.thread_count(), kAtOnce);

    // An urgent job gets a thread of its own while the ordinary ones hold theirs.
    std::mutex mutex;
    std::condition_variable ran;
    bool urgent_ran = false;
    pool.enqueue(
        [&] {
            std::lock_guard lock(mutex);
            urgent_ran = true;
            ran.notify_all();
        },
        true);
    {
        std::unique_lock lock(mutex);
        ran.wait(lock, [&] { return urgent_ran; });
    }

    held.release();
    held.wait_until_passed(2 * kJobs);
    EXPECT_EQ(held.most_held(), kAtOnce);
}

TEST(ConnectionPool, WithoutABoundEveryJobGetsAThread) {
    constexpr std::size_t kJobs = 12;
    ConnectionPool pool;
    HoldingGate held;
    for (std::size_t i = 0; i < kJobs; ++i) pool.enqueue([&] { held.pass(); });
    held.wait_until_held(kJobs);
    EXPECT_EQ(pool.thread_count(), kJobs);
    held.release();
    held.wait_until_passed(kJobs);
}

}  // namespace
}  // namespace dovrenik::mcp::testing
