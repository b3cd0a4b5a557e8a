#include "mcp/memory_budget.hpp"

#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <utility>

namespace dovrenik::mcp {

namespace {

// Below this peak the allocator keeps what it has: trimming costs more than it gives.
constexpr std::size_t kTrimAfterPeak = 8 << 20;
constexpr std::chrono::steady_clock::duration kTrimInterval = std::chrono::seconds(1);
// Left free below an address-space limit for the rest of the process: an allocation that
// fails there would end it.
constexpr std::size_t kAddressSpaceMargin = 32 << 20;

// Whether `bytes` more fit below the process's address-space limit, with the margin.
bool fits_address_space(std::size_t bytes) {
    rlimit limit{};
    if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return true;
    // Read without allocating: this runs when memory may be short.
    int statm = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    if (statm < 0) return true;
    char text[64] = {};
    ssize_t count = ::read(statm, text, sizeof text - 1);
    ::close(statm);
    if (count <= 0) return true;
    std::size_t pages = 0;
    for (ssize_t i = 0; i < count && text[i] >= '0' && text[i] <= '9'; ++i) {
        pages = pages * 10 + static_cast<std::size_t>(text[i] - '0');
    }
    std::size_t size = pages * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    return size + bytes + kAddressSpaceMargin <= limit.rlim_cur;
}

}  // namespace

void map_large_blocks_apart() { ::mallopt(M_MMAP_THRESHOLD, static_cast<int>(kLargeBlock)); }

bool MemoryBudget::try_take(std::size_t bytes, std::size_t holding) {
    if (bytes > 0 && !fits_address_space(bytes)) return false;
    const std::size_t open_to_it =
        holding <= small_holding_ ? capacity_ : capacity_ - std::min(reserve_, capacity_);
    std::size_t used = used_.load();
    do {
        if (bytes > open_to_it || used > open_to_it - bytes) return false;
    } while (!used_.compare_exchange_weak(used, used + bytes));
    std::size_t peak = peak_since_trim_.load();
    while (used + bytes > peak && !peak_since_trim_.compare_exchange_weak(peak, used + bytes)) {
    }
    return true;
}

void MemoryBudget::give_back(std::size_t bytes) {
    if (used_.fetch_sub(bytes) == bytes) trim_if_idle();
}

bool MemoryBudget::trim_pending() const { return peak_since_trim_.load() >= kTrimAfterPeak; }

void MemoryBudget::trim_if_idle() {
    if (used_.load() != 0 || peak_since_trim_.load() < kTrimAfterPeak) return;
    // Trimming walks every arena under its lock: not more than once a second.
    auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    auto last = last_trim_.load();
    if (now - last < kTrimInterval.count() || !last_trim_.compare_exchange_strong(last, now)) {
        return;
    }
    peak_since_trim_.store(0);
    // Each worker thread frees into an arena of its own, which the allocator would keep.
    ::malloc_trim(0);
}

BudgetShare& BudgetShare::operator=(BudgetShare&& other) noexcept {
    if (this != &other) {
        release();
        budget_ = other.budget_;
        held_ = std::exchange(other.held_, 0);
    }
    return *this;
}

bool BudgetShare::grow_to(std::size_t bytes) {
    if (bytes <= held_) return true;
    if (budget_ && !budget_->try_take(bytes - held_, bytes)) return false;
    held_ = bytes;
    return true;
}

void BudgetShare::shrink_to(std::size_t bytes) {
    if (bytes >= held_) return;
    if (budget_) budget_->give_back(held_ - bytes);
    held_ = bytes;
}

void BudgetShare::release() {
    if (budget_ && held_ > 0) budget_->give_back(held_);
    held_ = 0;
}

}  // namespace dovrenik::mcp
