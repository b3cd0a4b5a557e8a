#pragma once
// Work split over a few short-lived threads: indices are handed out in increasing order,
// the calling thread takes part, and the call returns when every index is done.

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <thread>
#include <vector>

namespace dovrenik {

// 0 asks for one thread per processor that this thread may run on (taskset and cgroup
// limits count), or per hardware thread when that cannot be read.
inline unsigned resolve_thread_count(unsigned requested) {
    if (requested != 0) return requested;
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof(allowed), &allowed) == 0) {
        const int count = CPU_COUNT(&allowed);
        if (count > 0) return static_cast<unsigned>(count);
    }
    const unsigned hardware = std::thread::hardware_concurrency();
    return hardware == 0 ? 1 : hardware;
}

template <typename Work>
void parallel_for(std::size_t count, unsigned threads, const Work& work) {
    if (count == 0) return;
    std::atomic<std::size_t> next{0};
    auto drain = [&] {
        for (std::size_t index = next.fetch_add(1); index < count; index = next.fetch_add(1)) {
            work(index);
        }
    };
    const unsigned helpers =
        static_cast<unsigned>(std::min<std::size_t>(resolve_thread_count(threads), count)) - 1;
    std::vector<std::thread> pool;
    pool.reserve(helpers);
    for (unsigned i = 0; i < helpers; ++i) pool.emplace_back(drain);
    drain();
    for (std::thread& thread : pool) thread.join();
}

}  // namespace dovrenik
