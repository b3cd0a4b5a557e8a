/*
 * Runs indexed loops on the calling thread together with parked helper threads. run_erased keeps a
 * Loop on its own stack, posts its address under mutex_ and drains it beside the helpers that wake
 * in time, all claiming indices from one atomic counter. The times it measures let rebalance set
 * how many helpers may join later loops.
 */
#include "engine/image/worker_pool.hpp"

#include <algorithm>

#include "common/parallel_loop.hpp"

namespace dovrenik {

WorkerPool::WorkerPool(unsigned threads) {
    const unsigned total = resolve_thread_count(threads);
    helpers_.reserve(total - 1);
    wanted_ = total - 1;
    for (unsigned i = 0; i + 1 < total; ++i) helpers_.emplace_back([this, i] { help(i); });
}

WorkerPool::~WorkerPool() {
    {
        std::lock_guard lock(mutex_);
        ending_ = true;
    }
    wake_.notify_all();
    for (std::thread& helper : helpers_) helper.join();
}

void WorkerPool::drain(Loop& loop) {
    // Each fetch_add hands an index to one thread; a thread that gets count or more finds nothing
    // left and leaves.
    for (std::size_t index = loop.next.fetch_add(1); index < loop.count;
         index = loop.next.fetch_add(1)) {
        loop.call(loop.context, index);
        loop.done.fetch_add(1, std::memory_order_release);
    }
}

void WorkerPool::run_erased(std::size_t count, Call call, const void* context) {
    if (count == 0) return;
    Loop loop;
    loop.call = call;
    loop.context = context;
    loop.count = count;
    const auto start = std::chrono::steady_clock::now();
    if (count > 1 && wanted_ > 0) {
        {
            std::lock_guard lock(mutex_);
            loop_ = &loop;
            ++generation_;
        }
        wake_.notify_all();
    }
    drain(loop);
    const auto drained = std::chrono::steady_clock::now();
    // Every index is taken; wait for those still running, then close the loop to helpers
    // that wake up only now.
    std::unique_lock lock(mutex_);
    // Closing the loop before waiting keeps new helpers out. The wait needs joined_ as well as
    // done, because a helper that finished the last index still touches this stack Loop until it
    // leaves drain.
    loop_ = nullptr;
    finished_.wait(lock, [&] {
        return joined_ == 0 && loop.done.load(std::memory_order_acquire) == loop.count;
    });
    working_ += drained - start;
    waiting_ += std::chrono::steady_clock::now() - drained;
}

void WorkerPool::rebalance() {
    std::lock_guard lock(mutex_);
    const unsigned most = static_cast<unsigned>(helpers_.size());
    // With 7 helpers the steps down are 7, 3, 1, 0 and the steps up 0, 1, 3, 7.
    if (waiting_ * 2 > working_) {
        wanted_ /= 2;
    } else if (waiting_ * 8 < working_ && wanted_ < most) {
        wanted_ = std::min(most, wanted_ * 2 + 1);
    }
    working_ = waiting_ = {};
}

void WorkerPool::help(unsigned index) {
    std::uint64_t seen = 0;
    std::unique_lock lock(mutex_);
    while (true) {
        wake_.wait(lock, [&] {
            // The generation keeps a helper from rejoining a loop it has already drained.
            return ending_ || (loop_ != nullptr && generation_ != seen && index < wanted_);
        });
        if (ending_) return;
        seen = generation_;
        Loop* loop = loop_;
        ++joined_;
        lock.unlock();
        drain(*loop);
        lock.lock();
        --joined_;
        finished_.notify_all();
    }
}

}  // namespace dovrenik
