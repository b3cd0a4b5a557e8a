#pragma once
// Desktop input as the global listener reports it, and as the recorder stores it.

#include <chrono>
#include <cstdint>
#include <variant>

#include "engine/input/input_key.hpp"

namespace dovrenik {

// A pointer button other than a wheel step: left, middle, right or any other X11 number.
struct InputButton {
    enum class Kind : std::uint8_t { Left, Middle, Right, Other };
    Kind kind = Kind::Left;
    std::uint8_t number = 1;  // the X11 button number; meaningful for Other

    static InputButton left() { return {Kind::Left, 1}; }
    static InputButton middle() { return {Kind::Middle, 2}; }
    static InputButton right() { return {Kind::Right, 3}; }
    static InputButton other(std::uint8_t number) { return {Kind::Other, number}; }
    bool operator==(const InputButton&) const = default;
};

namespace input_event {
struct KeyPress {
    PhysicalKey key;
    bool operator==(const KeyPress&) const = default;
};
struct KeyRelease {
    PhysicalKey key;
    bool operator==(const KeyRelease&) const = default;
};
struct ButtonPress {
    InputButton button;
    bool operator==(const ButtonPress&) const = default;
};
struct ButtonRelease {
    InputButton button;
    bool operator==(const ButtonRelease&) const = default;
};
// Absolute screen position of the pointer.
struct Motion {
    double x = 0;
    double y = 0;
    bool operator==(const Motion&) const = default;
};
// One wheel step: one delta is +1 or -1, the other 0.
struct Wheel {
    std::int64_t delta_x = 0;
    std::int64_t delta_y = 0;
    bool operator==(const Wheel&) const = default;
};
}  // namespace input_event

using InputEvent =
    std::variant<input_event::KeyPress, input_event::KeyRelease, input_event::ButtonPress,
                 input_event::ButtonRelease, input_event::Motion, input_event::Wheel>;

// Who made an event: the desktop (the user, or another program's synthetic input), or
// this application's own injector. The application's own input never fires a hot key.
enum class InputSource : std::uint8_t { Desktop, Application };

using MonotonicClock = std::chrono::steady_clock;

// When the desktop itself says an event happened: the X server's millisecond clock, a
// 32-bit count that wraps about every 49.7 days. Gaps between events are read from it,
// so an event that reaches a busy listener late keeps its place in time.
using ServerTime = std::uint32_t;

// One event of a recording. `instant` is read in the listener callback, when the event
// arrived, and decides whether it belongs to the recording; `server_time` is the
// desktop's own stamp; `time_ms` is filled by the consumer: whole milliseconds from the
// start of the recording.
struct RawEvent {
    InputEvent event;
    MonotonicClock::time_point instant{};
    std::uint64_t time_ms = 0;
    ServerTime server_time = 0;
};

}  // namespace dovrenik
