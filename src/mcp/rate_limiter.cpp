/*
 * Grants or refuses a request under one lock, so that two racing threads cannot both take the last
 * place in a window.
 */
#include "mcp/rate_limiter.hpp"

namespace dovrenik::mcp {

bool UnauthRateLimiter::allow(Clock::time_point now) {
    std::lock_guard lock(mutex_);
    // Starts at 0 because this request is counted below; a renewed window starts at 1.
    if (!window_) window_ = Window{now, 0};
    if (now - window_->start >= std::chrono::seconds(1)) {
        *window_ = Window{now, 1};
        return true;
    }
    if (window_->count < kLimitPerWindow) {
        ++window_->count;
        return true;
    }
    return false;
}

}  // namespace dovrenik::mcp
