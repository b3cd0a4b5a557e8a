#pragma once
// Threads kept for repeated parallel loops. The caller takes part in every loop and waits
// only for indices that are done or under way, never for a helper that has not woken up
// yet: on a busy machine a loop then costs no more than the caller doing it alone.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>
#include <vector>

namespace dovrenik {

class WorkerPool {
  public:
    // `threads` counts the caller; 0: one per processor this thread may run on.
    explicit WorkerPool(unsigned threads);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    unsigned threads() const { return static_cast<unsigned>(helpers_.size()) + 1; }

    // Weighs the loops since the last call: when the caller spent more time waiting for
    // helpers than half its own work (the machine is busy and helpers lose the processor
    // mid-task), fewer helpers take part in the next loops; when it hardly waited, more.
    void rebalance();

    // Runs work(index) for every index below `count`, handed out in increasing order.
    template <typename Work>
    void run(std::size_t count, const Work& work) {
        run_erased(
            count,
            [](const void* context, std::size_t index) {
                (*static_cast<const Work*>(context))(index);
            },
            &work);
    }

  private:
    using Call = void (*)(const void* context, std::size_t index);
    struct Loop {
        Call call = nullptr;
        const void* context = nullptr;
        std::size_t count = 0;
        std::atomic<std::size_t> next{0};
        std::atomic<std::size_t> done{0};
    };

    void run_erased(std::size_t count, Call call, const void* context);
    static void drain(Loop& loop);
    void help(unsigned index);

    std::mutex mutex_;
    std::condition_variable wake_;      // a loop was posted, or the pool ends
    std::condition_variable finished_;  // a helper left the posted loop
    Loop* loop_ = nullptr;              // the loop helpers may join
    std::uint64_t generation_ = 0;
    unsigned joined_ = 0;  // helpers inside the posted loop
    unsigned wanted_ = 0;  // helpers 0 … wanted_ − 1 take part
    bool ending_ = false;
    std::chrono::steady_clock::duration working_{}, waiting_{};  // the caller's, since rebalance
    std::vector<std::thread> helpers_;
};

}  // namespace dovrenik
