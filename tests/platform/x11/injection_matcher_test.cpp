// Which recorded key presses the application injected itself: the rule that keeps a
// replayed macro from firing its own hot keys.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/x11/record_wire.hpp"

namespace dovrenik::x11_wire {
namespace {

constexpr std::uint8_t f6_keycode = 72;

TEST(InjectionMatcher, APressAfterOurRequestIsOursEvenWithOtherEventsBetween) {
    InjectionMatcher matcher;
    matcher.on_fake_input_request({key_press, f6_keycode}, true);
    // What a freshly connected injector's first press may bring along before the press.
    EXPECT_EQ(matcher.on_device_event(motion_notify, 0), InputSource::Desktop);
    EXPECT_EQ(matcher.on_device_event(key_release, f6_keycode), InputSource::Desktop);
    EXPECT_EQ(matcher.on_device_event(key_press, f6_keycode), InputSource::Application);
    // The expectation is used up by that press.
    EXPECT_EQ(matcher.on_device_event(key_press, f6_keycode), InputSource::Desktop);
}

TEST(InjectionMatcher, OtherClientsAndOtherKeysStayTheDesktops) {
    InjectionMatcher matcher;
    matcher.on_fake_input_request({key_press, f6_keycode}, false);
    EXPECT_EQ(matcher.on_device_event(key_press, f6_keycode), InputSource::Desktop);

    matcher.on_fake_input_request({key_press, f6_keycode}, true);
    EXPECT_EQ(matcher.on_device_event(key_press, f6_keycode + 1), InputSource::Desktop);
    EXPECT_EQ(matcher.on_device_event(key_press, f6_keycode), InputSource::Desktop);

    // A later request of ours for a release clears an earlier press expectation.
    matcher.on_fake_input_request({key_press, f6_keycode}, true);
    matcher.on_fake_input_request({key_release, f6_keycode}, true);
    EXPECT_EQ(matcher.on_device_event(key_press, f6_keycode), InputSource::Desktop);
}

// A device event on the wire, stamped `time` in this machine's byte order, or swapped.
std::vector<std::uint8_t> device_event(std::uint8_t type, std::uint8_t detail, std::uint32_t time,
                                       bool swapped = false) {
    std::vector<std::uint8_t> event(32, 0);
    event[0] = type;
    event[1] = detail;
    if (swapped) time = __builtin_bswap32(time);
    std::memcpy(event.data() + 4, &time, sizeof time);
    return event;
}

TEST(DeviceEvents, CarryTheServersTimeInEitherByteOrder) {
    for (const bool swapped : {false, true}) {
        const auto device =
            decode_device_event(device_event(key_release, 38, 4'000'000'007u, swapped), swapped);
        ASSERT_TRUE(device);
        EXPECT_EQ(device->time, 4'000'000'007u);
        EXPECT_EQ(device->event, InputEvent(input_event::KeyRelease{{InputKey::KeyA, 0}}));
    }
}

}  // namespace
}  // namespace dovrenik::x11_wire
