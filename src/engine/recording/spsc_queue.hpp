#pragma once
// An unbounded queue from one producer thread to one consumer thread. The producer never
// blocks and takes no lock: it writes into fixed segments, linked as they fill, and reuses
// a segment the consumer has drained, so at a steady rate it does not allocate either.
// The consumer sleeps on a futex-backed atomic when the queue is empty.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>

namespace dovrenik {

template <typename T, std::size_t SegmentSize = 1024>
class SpscQueue {
  public:
    SpscQueue() : tail_segment_(new Segment), head_segment_(tail_segment_) {}
    ~SpscQueue() {
        for (Segment* segment = head_segment_; segment != nullptr;) {
            Segment* next = segment->next.load(std::memory_order_relaxed);
            delete segment;
            segment = next;
        }
        delete spare_.load(std::memory_order_relaxed);
    }
    SpscQueue(const SpscQueue&) = delete;
    SpscQueue& operator=(const SpscQueue&) = delete;

    // Producer side.
    void push(T value) {
        if (tail_index_ == SegmentSize) {
            Segment* fresh = spare_.exchange(nullptr, std::memory_order_acquire);
            if (fresh == nullptr) fresh = new Segment;
            tail_segment_->next.store(fresh, std::memory_order_release);
            tail_segment_ = fresh;
            tail_index_ = 0;
        }
        tail_segment_->slots[tail_index_++] = std::move(value);
        pushed_.fetch_add(1, std::memory_order_release);
        wake();
    }

    // Either side: after it, the consumer drains what is queued and then gets none.
    void close() {
        closed_.store(true, std::memory_order_release);
        wake();
    }

    // Consumer side.
    std::optional<T> try_pop() {
        if (popped_ == pushed_.load(std::memory_order_acquire)) return std::nullopt;
        if (head_index_ == SegmentSize) {
            Segment* next = head_segment_->next.load(std::memory_order_acquire);
            recycle(head_segment_);
            head_segment_ = next;
            head_index_ = 0;
        }
        T value = std::move(head_segment_->slots[head_index_++]);
        ++popped_;
        return value;
    }

    // Waits for the next value; none once the queue is closed and empty.
    std::optional<T> pop_wait() {
        for (;;) {
            const std::uint32_t seen = signal_.load(std::memory_order_acquire);
            if (auto value = try_pop()) return value;
            if (closed_.load(std::memory_order_acquire)) return try_pop();
            signal_.wait(seen, std::memory_order_acquire);
        }
    }

  private:
    struct Segment {
        std::array<T, SegmentSize> slots{};
        std::atomic<Segment*> next{nullptr};
    };

    void wake() {
        signal_.fetch_add(1, std::memory_order_release);
        signal_.notify_one();
    }

    void recycle(Segment* drained) {
        drained->next.store(nullptr, std::memory_order_relaxed);
        Segment* expected = nullptr;
        if (!spare_.compare_exchange_strong(expected, drained, std::memory_order_release,
                                            std::memory_order_relaxed)) {
            delete drained;
        }
    }

    // Producer-only.
    Segment* tail_segment_;
    std::size_t tail_index_ = 0;
    // Consumer-only.
    Segment* head_segment_;
    std::size_t head_index_ = 0;
    std::uint64_t popped_ = 0;

    alignas(64) std::atomic<std::uint64_t> pushed_{0};
    alignas(64) std::atomic<std::uint32_t> signal_{0};
    std::atomic<bool> closed_{false};
    std::atomic<Segment*> spare_{nullptr};
};

}  // namespace dovrenik
