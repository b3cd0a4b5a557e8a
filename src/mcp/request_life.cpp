/*
 * Hands out one stateless request, built on first use and shared by its callers, whose waits sleep
 * in full and then return true.
 */
#include "mcp/request_life.hpp"

#include <thread>

namespace dovrenik::mcp {

namespace {

class UnwatchedRequest final : public RequestLife {
  public:
    bool wait(std::chrono::milliseconds duration) const override {
        std::this_thread::sleep_for(duration);
        return true;
    }
};

}  // namespace

const RequestLife& unwatched_request() {
    static const UnwatchedRequest request;
    return request;
}

}  // namespace dovrenik::mcp
