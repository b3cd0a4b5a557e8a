/*
 * Converts recorded raw events into macro steps, one for one and in the same order. convert_events
 * turns timestamps into delays since the previous event, and StepMaker builds the step that
 * matches each event's kind, bringing codes, buttons and coordinates into their stored form.
 */
#include "engine/recording/event_conversion.hpp"

#include "common/saturating.hpp"

namespace dovrenik {

MouseButton stored_button(InputButton button) {
    switch (button.kind) {
        case InputButton::Kind::Middle:
            return MouseButton::Middle;
        case InputButton::Kind::Right:
            return MouseButton::Right;
        case InputButton::Kind::Left:
        // Buttons without a stored counterpart are kept as Left, so their presses and releases
        // still pair up.
        case InputButton::Kind::Other:
            break;
    }
    return MouseButton::Left;
}

namespace {

struct StepMaker {
    std::uint64_t delay;

    MacroEvent operator()(const input_event::KeyPress& press) const {
        return macro_event::KeyDown{delay, key_to_vk(press.key.key)};
    }
    MacroEvent operator()(const input_event::KeyRelease& release) const {
        return macro_event::KeyUp{delay, key_to_vk(release.key.key)};
    }
    MacroEvent operator()(const input_event::ButtonPress& press) const {
        return macro_event::MouseDown{delay, stored_button(press.button)};
    }
    MacroEvent operator()(const input_event::ButtonRelease& release) const {
        return macro_event::MouseUp{delay, stored_button(release.button)};
    }
    MacroEvent operator()(const input_event::Motion& motion) const {
        // Coordinates go through a saturating conversion, as a plain cast of an out-of-range value
        // would not be dependable.
        return macro_event::MouseMove{delay, saturating_int32(motion.x),
                                      saturating_int32(motion.y)};
    }
    MacroEvent operator()(const input_event::Wheel& wheel) const {
        return macro_event::Scroll{delay, 0, 0, saturating_int32(wheel.delta_x),
                                   saturating_int32(wheel.delta_y)};
    }
};

}  // namespace

std::vector<MacroEvent> convert_events(const std::vector<RawEvent>& events) {
    std::vector<MacroEvent> steps;
    steps.reserve(events.size());
    // Starting from 0 makes the first step's delay its own timestamp.
    std::uint64_t previous = 0;
    for (const RawEvent& raw : events) {
        // The difference is unsigned, so a timestamp that runs backwards must give 0 instead of
        // wrapping. Times 100, 90, 120 become delays 100, 0, 30, because `previous` follows the
        // earlier time too.
        const std::uint64_t delay = raw.time_ms >= previous ? raw.time_ms - previous : 0;
        previous = raw.time_ms;
        steps.push_back(std::visit(StepMaker{delay}, raw.event));
    }
    return steps;
}

}  // namespace dovrenik
