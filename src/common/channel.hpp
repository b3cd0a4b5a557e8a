/*
 * Passes values between threads through a first-in, first-out queue guarded by one mutex. send()
 * appends under the lock and wakes one waiter; the three receiving methods take from the front and
 * differ only in how long they wait.
 */
#pragma once
// An unbounded multi-producer channel. Senders never block, so the input listener's
// callback can use it; the receiver waits.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>

namespace dovrenik {

template <typename T>
class Channel {
  public:
    void send(T value) {
        {
            std::lock_guard lock(mutex_);
            queue_.push_back(std::move(value));
        }
        // Notified after the lock is released, so the woken thread need not wait for the sender to
        // let go of the mutex.
        ready_.notify_one();
    }

    T receive() {
        std::unique_lock lock(mutex_);
        // The predicate covers spurious wake-ups and values queued before the wait began.
        ready_.wait(lock, [this] { return !queue_.empty(); });
        T value = std::move(queue_.front());
        queue_.pop_front();
        return value;
    }

    // Answers nullopt only if the queue is still empty when the timeout ends.
    template <typename Rep, typename Period>
    std::optional<T> receive_for(std::chrono::duration<Rep, Period> timeout) {
        std::unique_lock lock(mutex_);
        if (!ready_.wait_for(lock, timeout, [this] { return !queue_.empty(); }))
            return std::nullopt;
        T value = std::move(queue_.front());
        queue_.pop_front();
        return value;
    }

    std::optional<T> try_receive() {
        std::lock_guard lock(mutex_);
        if (queue_.empty()) return std::nullopt;
        T value = std::move(queue_.front());
        queue_.pop_front();
        return value;
    }

  private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<T> queue_;
};

template <typename T>
using ChannelPtr = std::shared_ptr<Channel<T>>;

}  // namespace dovrenik
