#pragma once
// The bytes that requests in flight may hold across all connections: bodies while they
// are read and answered, the parsed form of a body while it is served, and answers until
// their peers have taken them. A request or an answer that would go beyond it is refused
// (503) rather than grow the process without bound; so is one that would bring the
// process near its address-space limit, where a failed allocation in any thread would
// end it.
//
// Part of it is kept for small holders: a holder that grows beyond `small_holding` bytes
// may not take the last `reserve` bytes. Large bodies coming in slowly, however many,
// then never leave an ordinary request without room.

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace dovrenik::mcp {

class MemoryBudget {
  public:
    explicit MemoryBudget(std::size_t capacity, std::size_t reserve = 0,
                          std::size_t small_holding = 0)
        : capacity_(capacity), reserve_(reserve), small_holding_(small_holding) {}
    MemoryBudget(const MemoryBudget&) = delete;
    MemoryBudget& operator=(const MemoryBudget&) = delete;

    // Takes `bytes` for a holder that then holds `holding` in all: the reserve is open to
    // it only while that stays small.
    bool try_take(std::size_t bytes, std::size_t holding);
    // Gives bytes back; when the last bytes in flight come back after a large peak, the
    // freed memory is returned to the system, so the process shrinks again after a load.
    void give_back(std::size_t bytes);
    // The same return of memory, for a caller that looks from time to time: the last
    // bytes may come back too soon after the last trim.
    void trim_if_idle();
    // Whether a peak since the last trim is still to be given back.
    bool trim_pending() const;

    std::size_t in_use() const { return used_.load(); }
    std::size_t capacity() const { return capacity_; }

  private:
    const std::size_t capacity_;
    const std::size_t reserve_;
    const std::size_t small_holding_;
    std::atomic<std::size_t> used_{0};
    std::atomic<std::size_t> peak_since_trim_{0};
    std::atomic<std::int64_t> last_trim_{0};  // steady-clock ticks
};

// For the whole process: every block from kLargeBlock up is mapped on its own and goes
// back to the system when it is freed. The allocator would otherwise raise that size to
// each large block freed, after which such blocks come from the threads' arenas and stay
// there: hundreds of large answers built at once left the process hundreds of megabytes
// larger after they had gone.
inline constexpr std::size_t kLargeBlock = 128 << 10;
void map_large_blocks_apart();

// Bytes taken from a budget by one holder, given back when it ends.
class BudgetShare {
  public:
    BudgetShare() = default;
    explicit BudgetShare(MemoryBudget* budget) : budget_(budget) {}
    ~BudgetShare() { release(); }
    BudgetShare(BudgetShare&& other) noexcept : budget_(other.budget_), held_(other.held_) {
        other.held_ = 0;
    }
    BudgetShare& operator=(BudgetShare&& other) noexcept;
    BudgetShare(const BudgetShare&) = delete;
    BudgetShare& operator=(const BudgetShare&) = delete;

    // Holds at least `bytes` in all; false (holding what it held) when the budget has no
    // room. Without a budget every request succeeds.
    bool grow_to(std::size_t bytes);
    // Holds at most `bytes`, giving back the rest: what was taken ahead of need.
    void shrink_to(std::size_t bytes);
    void release();
    std::size_t held() const { return held_; }

  private:
    MemoryBudget* budget_ = nullptr;
    std::size_t held_ = 0;
};

}  // namespace dovrenik::mcp
