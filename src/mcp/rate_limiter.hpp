#pragma once
// The limit of the methods that need no token: at most 100 in one window of one second for
// the whole process. A window begins with the first request after the previous one has
// lasted a full second; refused requests neither count nor move it.

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>

namespace dovrenik::mcp {

class UnauthRateLimiter {
  public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::uint32_t kLimitPerWindow = 100;

    bool allow() { return allow(Clock::now()); }
    bool allow(Clock::time_point now);

  private:
    struct Window {
        Clock::time_point start;
        std::uint32_t count = 0;
    };
    std::mutex mutex_;
    std::optional<Window> window_;
};

}  // namespace dovrenik::mcp
