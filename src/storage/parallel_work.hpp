#pragma once
// Independent pieces of work (one per index) spread over a few threads, for file writes
// that are each slow on their own and together only as slow as the disk.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <thread>
#include <vector>

namespace dovrenik::parallel_work {

// Runs work(i) for every i below `count` on at most `most_threads` threads (this one
// among them) and returns when all have ended. `work` must not throw. The callers' work
// is file writes and flushes, which wait on the disk more than they use a core.
template <typename Work>
void for_each_index(std::size_t count, Work&& work, unsigned most_threads = 4) {
    const std::size_t threads = std::min<std::size_t>(count, std::max(1u, most_threads));
    std::atomic<std::size_t> next{0};
    const auto drain = [&] {
        for (std::size_t i = next++; i < count; i = next++) work(i);
    };
    std::vector<std::jthread> helpers;
    for (std::size_t t = 1; t < threads; ++t) helpers.emplace_back(drain);
    drain();
}

}  // namespace dovrenik::parallel_work
