#pragma once
// Whom the cap on open connections pushes out when a new one comes. First a connection
// that is closing anyway; then those without a valid token (one whose head has not come
// is one of them) before those with it; within each, one that is sending a request (or
// being answered) before an idle one; among equals, the one whose present wait began
// first. So an agent with the token goes last, even when a burst of new connections
// pushes out hundreds at once, and a connection that has just opened is the newest of the
// idle.

#include <optional>
#include <utility>

#include "mcp/http_socket.hpp"

namespace dovrenik::mcp {

enum class Activity { Closing, InRequest, Idle };

struct EvictionStanding {
    Activity activity = Activity::Idle;
    bool trusted = false;
    // When its present wait began: the first byte of its request, the end of its last
    // answer, or the start of its closing.
    SteadyClock::time_point since;
};

// True when `a` is pushed out before `b`.
bool evicted_before(const EvictionStanding& a, const EvictionStanding& b);

// The candidate that goes first of those offered.
template <typename Candidate>
class EvictionChoice {
  public:
    void offer(Candidate candidate, const EvictionStanding& standing) {
        if (chosen_ && !evicted_before(standing, standing_)) return;
        chosen_ = std::move(candidate);
        standing_ = standing;
    }
    const std::optional<Candidate>& chosen() const { return chosen_; }

  private:
    std::optional<Candidate> chosen_;
    EvictionStanding standing_;
};

}  // namespace dovrenik::mcp
