#pragma once
// At most a fixed number of holders at once; the others sleep until one leaves, woken
// one at a time (a semaphore that wakes every waiter would have hundreds of threads spin
// for each turn).

#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace dovrenik::mcp {

class TurnGate {
  public:
    explicit TurnGate(std::size_t turns) : free_(turns) {}

    // Holds one turn for its lifetime.
    class Turn {
      public:
        explicit Turn(TurnGate* gate) : gate_(gate) {
            if (gate_) gate_->enter();
        }
        ~Turn() {
            if (gate_) gate_->leave();
        }
        Turn(const Turn&) = delete;
        Turn& operator=(const Turn&) = delete;

      private:
        TurnGate* gate_;
    };

  private:
    void enter() {
        std::unique_lock lock(mutex_);
        freed_.wait(lock, [this] { return free_ > 0; });
        --free_;
    }
    void leave() {
        {
            std::lock_guard lock(mutex_);
            ++free_;
        }
        freed_.notify_one();
    }

    std::mutex mutex_;
    std::condition_variable freed_;
    std::size_t free_;
};

}  // namespace dovrenik::mcp
