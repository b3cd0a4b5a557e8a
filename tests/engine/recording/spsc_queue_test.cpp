/*
 * Checks that the queue keeps its order between two threads, and that closing it lets stored
 * values out before the end is reported.
 */
#include "engine/recording/spsc_queue.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace dovrenik {
namespace {

TEST(SpscQueueTest, ValuesArriveInOrderAcrossSegmentsAndThreads) {
    SpscQueue<std::uint64_t, 64> queue;
    constexpr std::uint64_t count = 300'000;
    std::thread producer([&] {
        for (std::uint64_t i = 0; i < count; ++i) {
            queue.push(i);
            if (i % 5000 == 0) std::this_thread::yield();  // let the consumer catch up and sleep
        }
        queue.close();
    });
    std::uint64_t expected = 0;
    while (auto value = queue.pop_wait()) {
        ASSERT_EQ(*value, expected);
        ++expected;
    }
    producer.join();
    EXPECT_EQ(expected, count);
}

TEST(SpscQueueTest, CloseLetsTheConsumerDrainThenEnd) {
    SpscQueue<int, 4> queue;
    EXPECT_FALSE(queue.try_pop());
    // Ten values exceed the template's 4, so push has to take them while nobody is reading.
    for (int i = 0; i < 10; ++i) queue.push(i);
    queue.close();
    for (int i = 0; i < 10; ++i) EXPECT_EQ(queue.pop_wait(), i);
    // Closed and empty, the queue returns nothing instead of waiting.
    EXPECT_FALSE(queue.pop_wait());
}

}  // namespace
}  // namespace dovrenik
