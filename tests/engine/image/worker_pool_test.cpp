#include "engine/image/worker_pool.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "engine/image/parallel_for.hpp"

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

TEST(WorkerPoolTest, ShortLoopsWithoutAPoolAlsoRunEveryIndexOnce) {
    for (unsigned threads : {1u, 3u, 0u}) {
        std::vector<std::atomic<int>> runs(500);
        parallel_for(runs.size(), threads, [&](std::size_t index) { runs[index].fetch_add(1); });
        for (const std::atomic<int>& count : runs) ASSERT_EQ(count.load(), 1);
    }
}

}  // namespace
}  // namespace dovrenik
