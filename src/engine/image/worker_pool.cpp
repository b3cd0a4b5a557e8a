#include "engine/image/worker_pool.hpp"

#include "engine/image/parallel_for.hpp"

namespace dovrenik {

WorkerPool::WorkerPool(unsigned threads) {
    const unsigned total = resolve_thread_count(threads);
    helpers_.reserve(total - 1);
    for (unsigned i = 1; i < total; ++i) helpers_.emplace_back([this] { help(); });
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
    if (count > 1 && !helpers_.empty()) {
        {
            std::lock_guard lock(mutex_);
            loop_ = &loop;
            ++generation_;
        }
        wake_.notify_all();
    }
    drain(loop);
    // Every index is taken; wait for those still running, then close the loop to helpers
    // that wake up only now.
    std::unique_lock lock(mutex_);
    loop_ = nullptr;
    finished_.wait(lock, [&] {
        return joined_ == 0 && loop.done.load(std::memory_order_acquire) == loop.count;
    });
}

void WorkerPool::help() {
    std::uint64_t seen = 0;
    std::unique_lock lock(mutex_);
    while (true) {
        wake_.wait(lock, [&] { return ending_ || (loop_ != nullptr && generation_ != seen); });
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
