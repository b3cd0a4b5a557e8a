#include "common/parallel_loop.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace dovrenik {
namespace {

// Every index runs exactly once and the loop returns only when all have: with fast work
// (the image loops), and with work that blocks for a while on some indices (the stores'
// flushes), so that the caller runs out of indices while helpers are still busy.
TEST(ParallelLoopTest, EveryIndexRunsOnceBeforeTheLoopReturns) {
    struct Case {
        unsigned threads;
        std::size_t count;
        bool slow_indices;
    };
    for (const Case& test :
         {Case{1, 500, false}, Case{3, 500, false}, Case{0, 500, false}, Case{4, 0, false},
          Case{4, 1, true}, Case{16, 40, true}, Case{0, 200, true}}) {
        std::vector<std::atomic<int>> runs(test.count);
        parallel_for(runs.size(), test.threads, [&](std::size_t index) {
            if (test.slow_indices && index % 5 == 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            runs[index].fetch_add(1);
        });
        for (std::size_t index = 0; index < runs.size(); ++index) {
            ASSERT_EQ(runs[index].load(), 1)
                << "threads " << test.threads << " count " << test.count << " index " << index;
        }
    }
}

}  // namespace
}  // namespace dovrenik
