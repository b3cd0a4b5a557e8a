#include "engine/image/worker_pool.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace dovrenik {
namespace {

// Every index runs exactly once, and the loop returns only when all have, whatever the
// number of threads, the size of the loop, helpers that are slow to start, and the helper
// counts that rebalancing picks between loops.
TEST(WorkerPoolTest, EveryIndexRunsOnceBeforeTheLoopReturns) {
    for (unsigned threads : {1u, 2u, 5u, 0u}) {
        WorkerPool pool(threads);
        for (std::size_t count : {0u, 1u, 2u, 7u, 100u, 1000u}) {
            for (int round = 0; round < 5; ++round) {
                std::vector<std::atomic<int>> runs(count);
                pool.run(count, [&](std::size_t index) {
                    if (index % 97 == 3)
                        std::this_thread::sleep_for(std::chrono::microseconds(200));
                    runs[index].fetch_add(1);
                });
                for (std::size_t index = 0; index < count; ++index) {
                    ASSERT_EQ(runs[index].load(), 1)
                        << "threads " << threads << " count " << count << " index " << index;
                }
                pool.rebalance();
            }
        }
    }
}

}  // namespace
}  // namespace dovrenik
