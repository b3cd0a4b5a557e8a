/*
 * Turns one stored macro step into calls on the injection session. inject_event visits the step
 * with an Injector, which maps key codes and buttons to what the session takes and breaks a scroll
 * into single wheel clicks. The stop flag is consulted inside scrolls alone, as the other steps
 * send at most one input. The session's answers are dropped, so a failed send does not end the
 * run.
 */
#include "engine/playback/macro_injection.hpp"

#include <cstdint>
#include <cstdlib>

namespace dovrenik {

std::uint8_t x11_button_of(MouseButton button) {
    switch (button) {
        case MouseButton::Left:
            return 1;
        case MouseButton::Middle:
            return 2;
        case MouseButton::Right:
            return 3;
    }
    return 1;
}

namespace {

constexpr std::uint8_t wheel_up = 4;
constexpr std::uint8_t wheel_down = 5;
constexpr std::uint8_t wheel_left = 6;
constexpr std::uint8_t wheel_right = 7;

// Widened before the sign is dropped: the lowest 32-bit value, -2147483648, has no positive
// counterpart in 32 bits.
std::uint64_t magnitude(std::int32_t value) {
    return static_cast<std::uint64_t>(std::llabs(static_cast<long long>(value)));
}

// The first click goes out without looking at `stop`; the flag is read before each later one. A
// count of 0 sends nothing.
void click_repeatedly(InjectionSession& session, std::uint8_t button, std::uint64_t count,
                      const std::atomic<bool>& stop) {
    for (std::uint64_t i = 0; i < count; ++i) {
        if (i != 0 && stop.load()) return;
        session.click_button(button);
    }
}

struct Injector {
    InjectionSession& session;
    const std::atomic<bool>& stop;

    void operator()(const macro_event::KeyDown& step) const {
        if (auto key = vk_to_key(step.vk)) session.press_key(PhysicalKey{*key, 0});
    }
    void operator()(const macro_event::KeyUp& step) const {
        if (auto key = vk_to_key(step.vk)) session.release_key(PhysicalKey{*key, 0});
    }
    void operator()(const macro_event::MouseMove& step) const {
        session.move_pointer(step.x, step.y);
    }
    void operator()(const macro_event::MouseDown& step) const {
        session.press_button(x11_button_of(step.button));
    }
    void operator()(const macro_event::MouseUp& step) const {
        session.release_button(x11_button_of(step.button));
    }
    void operator()(const macro_event::Scroll& step) const {
        // The sign picks the button and the magnitude the number of clicks: a delta_x of -3 clicks
        // button 6 three times. A zero delta picks a button too, but clicks it 0 times.
        click_repeatedly(session, step.delta_x > 0 ? wheel_right : wheel_left,
                         magnitude(step.delta_x), stop);
        // Without this check, a stop during the horizontal clicks would still let the first
        // vertical click out.
        if (step.delta_x != 0 && stop.load()) return;
        click_repeatedly(session, step.delta_y > 0 ? wheel_up : wheel_down, magnitude(step.delta_y),
                         stop);
    }
    // Nothing to inject: the playback loop has already slept the step's delay.
    void operator()(const macro_event::Wait&) const {}
};

}  // namespace

void inject_event(InjectionSession& session, const MacroEvent& event,
                  const std::atomic<bool>& stop) {
    std::visit(Injector{session, stop}, event);
}

}  // namespace dovrenik
