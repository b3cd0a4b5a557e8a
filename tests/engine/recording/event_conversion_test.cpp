/*
 * Passes one hand-made list of raw events to convert_events and compares the whole result with the
 * expected steps, so order, delays and number limits are checked together. Absolute times go in
 * and gaps come out; an empty list must give an empty result.
 */
#include "engine/recording/event_conversion.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace dovrenik {
namespace {

using namespace macro_event;

RawEvent at(std::uint64_t time_ms, InputEvent event) { return RawEvent{event, {}, time_ms}; }

TEST(ConvertEventsTest, EachKindBecomesItsStepWithDelaysBetweenEvents) {
    // NaN becomes 0, 1e12 is cut to the 32-bit limits, and fractions are dropped toward zero: 12.9
    // gives 12, -3.7 gives -3.
    const double nan = std::nan("");
    const double huge = 1e12;
    const std::vector<RawEvent> events{
        at(40, input_event::KeyPress{{InputKey::KeyA, 0}}),
        at(45, input_event::KeyRelease{{InputKey::Comma, 0}}),
        at(45, input_event::ButtonPress{InputButton::right()}),
        at(30, input_event::ButtonRelease{InputButton::middle()}),  // time ran back: delay 0
        at(100, input_event::ButtonPress{InputButton::other(8)}),
        at(101, input_event::ButtonRelease{InputButton::other(8)}),
        at(150, input_event::Motion{12.9, -3.7}),
        at(150, input_event::Motion{nan, huge}),
        at(150, input_event::Motion{-huge, 2147483647.5}),
        at(200, input_event::Wheel{0, -1}),
        at(201, input_event::Wheel{1, 0}),
        at(202, input_event::Wheel{std::numeric_limits<std::int64_t>::min(), 5'000'000'000}),
        at(300, input_event::KeyPress{{InputKey::Unidentified, 135}}),  // no code: stored as 0
    };
    // Delays count from the event just before: 45 - 40 = 5. After the step back to 30, the next
    // gap starts there, so 100 gives 70.
    const std::vector<MacroEvent> expected{
        KeyDown{40, 65},
        KeyUp{5, 188},
        MouseDown{0, MouseButton::Right},
        MouseUp{0, MouseButton::Middle},
        MouseDown{70, MouseButton::Left},
        MouseUp{1, MouseButton::Left},
        MouseMove{49, 12, -3},
        MouseMove{0, 0, 2147483647},
        MouseMove{0, -2147483648, 2147483647},
        Scroll{50, 0, 0, 0, -1},
        Scroll{1, 0, 0, 1, 0},
        Scroll{1, 0, 0, -2147483648, 2147483647},
        KeyDown{98, 0},
    };
    EXPECT_EQ(convert_events(events), expected);
    EXPECT_TRUE(convert_events({}).empty());
}

}  // namespace
}  // namespace dovrenik
