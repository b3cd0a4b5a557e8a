/*
 * Limits how often chosen event names go out by keeping one slot per name, with its last delivery
 * time and at most one held body. A paced body enters its slot in accept and leaves at once if the
 * interval has passed; otherwise it waits for take_due or for an unpaced event to flush it. Time
 * comes from the now arguments alone.
 */
#include "bridge/event_pacer.hpp"

#include <utility>

namespace dovrenik {

EventPacer::EventPacer(std::vector<std::string> paced_names, Clock::duration interval)
    : interval_(interval) {
    for (std::string& name : paced_names) paced_.push_back({std::move(name), std::nullopt, {}});
}

EventPacer::Paced* EventPacer::paced(const std::string& name) {
    for (Paced& entry : paced_) {
        if (entry.name == name) return &entry;
    }
    return nullptr;
}

void EventPacer::deliver(Paced& paced, std::vector<Event>& out, Clock::time_point now) {
    // held must have a value: the callers have tested or just set it. Moving the body out does not
    // empty the optional, hence the reset.
    out.push_back({paced.name, std::move(*paced.held)});
    paced.held.reset();
    paced.last_delivery = now;
}

std::vector<EventPacer::Event> EventPacer::accept(std::string name, std::string body,
                                                  Clock::time_point now) {
    std::vector<Event> out;
    Paced* entry = paced(name);
    if (entry == nullptr) {
        // Whatever it says (a stop, a pause) follows the progress sent before it.
        for (Paced& held : paced_) {
            if (held.held) deliver(held, out, now);
        }
        out.push_back({std::move(name), std::move(body)});
        return out;
    }
    entry->held = std::move(body);
    // With a 100 ms interval and a delivery at 0, a body at 40 is held, one at 70 replaces it, and
    // one at 100 goes out at once.
    if (!entry->last_delivery || now - *entry->last_delivery >= interval_) {
        deliver(*entry, out, now);
    }
    return out;
}

std::optional<EventPacer::Clock::time_point> EventPacer::next_due() const {
    std::optional<Clock::time_point> earliest;
    for (const Paced& entry : paced_) {
        if (!entry.held) continue;
        // Held only ever after a delivery, so the last one is known.
        const Clock::time_point due = *entry.last_delivery + interval_;
        if (!earliest || due < *earliest) earliest = due;
    }
    return earliest;
}

std::vector<EventPacer::Event> EventPacer::take_due(Clock::time_point now) {
    std::vector<Event> out;
    for (Paced& entry : paced_) {
        if (entry.held && now - *entry.last_delivery >= interval_) deliver(entry, out, now);
    }
    return out;
}

}  // namespace dovrenik
