// Which recorded key presses the application injected itself: the rule that keeps a
// replayed macro from firing its own hot keys, over a stream that runs behind the server.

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

constexpr std::uint8_t xtest_major = 132;
constexpr std::uint8_t f9_keycode = 75;
constexpr std::uint64_t base = 0x00600000;  // a client's resource-ID base

std::vector<std::uint8_t> fake_key_press(std::uint8_t keycode) {
    std::vector<std::uint8_t> request(36, 0);
    request[0] = xtest_major;
    request[1] = xtest_fake_input;
    request[2] = 9;
    request[4] = key_press;
    request[5] = keycode;
    return request;
}
const std::vector<std::uint8_t> mark{no_operation, 0, 1, 0};

InputSource source_of_press(RecordedStream& stream, std::uint8_t keycode) {
    const auto input = stream.on_device_event(device_event(key_press, keycode, 0), false);
    return input ? input->source : InputSource::Desktop;
}

// The server hands a new injector the base of a client that has just ended, while the
// listener is still behind with that client's requests and its end.
TEST(RecordedStream, AnInjectorCountsFromItsMarkWhateverAnEarlierHolderOfItsBaseLeft) {
    InjectorRegistry injectors;
    RecordedStream stream(&injectors, xtest_major);
    ASSERT_TRUE(injectors.add(base));  // our injector has connected
    // Still in the stream: the earlier client's F9, then its end.
    stream.on_request(base, fake_key_press(f9_keycode));
    EXPECT_EQ(source_of_press(stream, f9_keycode), InputSource::Desktop);
    stream.on_client_died(base);
    // Our injector's own press, after its mark.
    stream.on_request(base, mark);
    stream.on_request(base, fake_key_press(f9_keycode));
    EXPECT_EQ(source_of_press(stream, f9_keycode), InputSource::Application);
    stream.on_request(base, mark);  // before each press; counting once is enough
    stream.on_request(base, fake_key_press(f9_keycode));
    EXPECT_EQ(source_of_press(stream, f9_keycode), InputSource::Application);

    // Closed, its last press still to come, then gone; the next client with the base is
    // someone else's again.
    injectors.retire(base);
    stream.on_request(base, fake_key_press(f9_keycode));
    EXPECT_EQ(source_of_press(stream, f9_keycode), InputSource::Application);
    stream.on_client_died(base);
    stream.on_request(base, fake_key_press(f9_keycode));
    EXPECT_EQ(source_of_press(stream, f9_keycode), InputSource::Desktop);
}

// Two injectors of ours in turn with one base, both connected before the listener got to
// the first one's mark: each counts from its own mark and ends with its own end.
TEST(RecordedStream, InjectorsSharingABaseInTurnEachCountFromTheirOwnMark) {
    InjectorRegistry injectors;
    RecordedStream stream(&injectors, xtest_major);
    ASSERT_TRUE(injectors.add(base));
    injectors.retire(base);
    ASSERT_TRUE(injectors.add(base));
    stream.on_request(base, mark);
    stream.on_request(base, fake_key_press(f9_keycode));
    EXPECT_EQ(source_of_press(stream, f9_keycode), InputSource::Application);
    stream.on_client_died(base);  // the first one's end
    stream.on_request(base, mark);
    stream.on_request(base, fake_key_press(f9_keycode));
    EXPECT_EQ(source_of_press(stream, f9_keycode), InputSource::Application);
    injectors.retire(base);
    stream.on_client_died(base);
    stream.on_request(base, fake_key_press(f9_keycode));
    EXPECT_EQ(source_of_press(stream, f9_keycode), InputSource::Desktop);
}

}  // namespace
}  // namespace dovrenik::x11_wire
