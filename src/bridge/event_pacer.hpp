#pragma once
// Events that may come far faster than a screen can show them (a fast run's progress)
// reach the pages at most once an interval each, always with their latest payload; any
// other event passes at once, after the held ones that came before it, so the pages see
// every event in the order it was sent and never a progress older than a stop.
// Not thread-safe: one thread (the main loop) hands it every event in order.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace dovrenik {

class EventPacer {
  public:
    using Clock = std::chrono::steady_clock;

    struct Event {
        std::string name;
        // Opaque to the pacer: what delivering the event takes (a payload, a script).
        std::string body;
    };

    EventPacer(std::vector<std::string> paced_names, Clock::duration interval);

    // An event as it was sent: what to deliver now, in order. A paced event that comes
    // within the interval of its name's last delivery is held instead, replacing one
    // held before it.
    std::vector<Event> accept(std::string name, std::string body, Clock::time_point now);

    // When the earliest held event falls due; none while nothing is held.
    std::optional<Clock::time_point> next_due() const;

    // The held events due by `now`, to deliver in this order.
    std::vector<Event> take_due(Clock::time_point now);

  private:
    struct Paced {
        std::string name;
        std::optional<Clock::time_point> last_delivery;
        std::optional<std::string> held;
    };

    Paced* paced(const std::string& name);
    static void deliver(Paced& paced, std::vector<Event>& out, Clock::time_point now);

    // A few names: looked up in order.
    std::vector<Paced> paced_;
    Clock::duration interval_;
};

}  // namespace dovrenik
