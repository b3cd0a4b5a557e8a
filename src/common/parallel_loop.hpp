#pragma once
// Work split over a few short-lived threads: indices are handed out in increasing order,
// the calling thread takes part, and the call returns when every index is done. For one
// burst of work (an image's rows, a batch of file writes); loops repeated many times are
// better served by a pool that keeps its threads.

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <memory>
#include <thread>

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

// The indices of one loop; shared with the helpers, so that a helper that starts only
// after the loop is over finds no index left and touches nothing else.
struct ParallelLoop {
    std::size_t count = 0;
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> done{0};
};

// Runs work(index) for every index below `count` on at most `threads` threads (0: as
// resolve_thread_count gives), this one among them. `work` must not throw.
template <typename Work>
void parallel_for(std::size_t count, unsigned threads, const Work& work) {
    if (count == 0) return;
    auto loop = std::make_shared<ParallelLoop>();
    loop->count = count;
    auto drain = [&work](ParallelLoop& shared) {
        for (std::size_t index = shared.next.fetch_add(1); index < shared.count;
             index = shared.next.fetch_add(1)) {
            work(index);
            if (shared.done.fetch_add(1, std::memory_order_release) + 1 == shared.count) {
                shared.done.notify_all();
            }
        }
    };
    const unsigned helpers =
        static_cast<unsigned>(std::min<std::size_t>(resolve_thread_count(threads), count)) - 1;
    // Helpers are not joined: the caller waits for the indices, not for helpers that a
    // busy machine has not started yet.
    for (unsigned i = 0; i < helpers; ++i) {
        std::thread([loop, drain] { drain(*loop); }).detach();
    }
    drain(*loop);
    // Asleep, not yielding: on a busy machine a caller that keeps asking for the processor
    // takes it from the helpers it waits for.
    for (std::size_t done = loop->done.load(std::memory_order_acquire); done != count;
         done = loop->done.load(std::memory_order_acquire)) {
        loop->done.wait(done, std::memory_order_acquire);
    }
}

}  // namespace dovrenik
