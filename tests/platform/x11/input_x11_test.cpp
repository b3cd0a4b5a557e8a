// The input layer against a real X server: RECORD sees what XTEST sends, the player's
// input arrives in order and at its positions, app-injected keys never fire hot keys.

#include <gtest/gtest.h>

#include <future>

#include "engine/playback/player.hpp"
#include "engine/recording/recorder.hpp"
#include "platform/system/process.hpp"
#include "platform/x11/injector_registry.hpp"
#include "platform/x11/x11_input.hpp"
#include "platform/x11/xtest_injector.hpp"
#include "x11_test_support.hpp"

namespace dovrenik {
namespace {

using namespace x11_testing;
using namespace macro_event;

// Every thread opens its own connection; Xlib must know before the first call.
const bool xlib_threads = init_xlib_threads();

PhysicalKey key(InputKey member) { return {member, 0}; }

void run_xdotool(std::vector<std::string> arguments) {
    ProcessRequest request;
    request.program = "xdotool";
    request.arguments = std::move(arguments);
    request.standard_output = OutputMode::Discard;
    request.timeout = std::chrono::seconds(5);
    ASSERT_TRUE(run_process(request).ok());
}

struct X11Fixture : ::testing::Test {
    FocusWindow focus;
    void SetUp() override {
        ASSERT_TRUE(xlib_threads);
        ASSERT_TRUE(focus.ok()) << "no X display";
    }
};

TEST_F(X11Fixture, ListenerReportsEveryKindOfDeviceEvent) {
    Observer observer;
    ASSERT_TRUE(observer.listening());
    TestInjector inject;
    inject.move(123, 456);
    inject.key(38, true);
    inject.key(38, false);
    inject.key(134, true);  // the right Super key has no member of its own
    inject.key(134, false);
    inject.button(1, true);
    inject.button(1, false);
    for (unsigned wheel : {4u, 5u, 6u, 7u}) {
        inject.button(wheel, true);
        inject.button(wheel, false);  // wheel releases are not reported
    }
    inject.button(8, true);
    inject.button(8, false);
    const auto observed = observer.finish();

    const std::vector<InputEvent> expected{
        input_event::Motion{123, 456},
        input_event::KeyPress{key(InputKey::KeyA)},
        input_event::KeyRelease{key(InputKey::KeyA)},
        input_event::KeyPress{{InputKey::Unidentified, 134}},
        input_event::KeyRelease{{InputKey::Unidentified, 134}},
        input_event::ButtonPress{InputButton::left()},
        input_event::ButtonRelease{InputButton::left()},
        input_event::Wheel{0, 1},
        input_event::Wheel{0, -1},
        input_event::Wheel{-1, 0},
        input_event::Wheel{1, 0},
        input_event::ButtonPress{InputButton::other(8)},
        input_event::ButtonRelease{InputButton::other(8)},
    };
    std::vector<InputEvent> seen;
    for (const auto& item : observed) {
        seen.push_back(item.event);
        EXPECT_EQ(item.source, InputSource::Desktop);
    }
    EXPECT_EQ(seen, expected);
}

TEST_F(X11Fixture, OnlyThisApplicationsInjectorsAreMarkedAsItsOwn) {
    auto registry = std::make_shared<InjectorRegistry>();
    Observer observer(registry);
    XTestInjectorFactory factory(registry);
    {
        auto injector = factory.open();
        ASSERT_TRUE(injector.ok());
        (*injector)->press_key(key(InputKey::F5));
        (*injector)->release_key(key(InputKey::F5));
    }
    run_xdotool({"key", "F5"});
    TestInjector().key(71, true);  // F5 from another client, pressed
    TestInjector().key(71, false);
    const auto presses = observer.finish();
    std::vector<InputSource> sources;
    for (const auto& item : presses) {
        if (std::holds_alternative<input_event::KeyPress>(item.event))
            sources.push_back(item.source);
    }
    EXPECT_EQ(sources, (std::vector<InputSource>{InputSource::Application, InputSource::Desktop,
                                                 InputSource::Desktop}));
}

// The recorder as the application runs it, over the real listener and injector.
struct RecorderX11Fixture : X11Fixture {
    X11Input input = make_x11_input();
    std::pair<std::unique_ptr<Recorder>, ChannelPtr<HotkeyEvent>> created = Recorder::create();
    Recorder& recorder = *created.first;
    Channel<HotkeyEvent>& hotkeys = *created.second;

    void SetUp() override {
        X11Fixture::SetUp();
        recorder.start_listener(input.listener);
        for (int i = 0; i < 12000 && !recorder.is_listening(); ++i)
            std::this_thread::sleep_for(5ms);
        ASSERT_TRUE(recorder.is_listening());
    }
    void TearDown() override { input.listener->stop(); }
};

TEST_F(RecorderX11Fixture, RecordsInjectedInputWithItsCodesAndDelays) {
    TestInjector inject;
    // The delays are compared with the gaps as they were, not as asked for: a loaded
    // machine oversleeps.
    using Clock = std::chrono::steady_clock;
    const auto gap_ms = [](Clock::time_point from, Clock::time_point to) {
        return static_cast<std::uint64_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count());
    };
    recorder.start();
    const auto started = Clock::now();
    std::this_thread::sleep_for(100ms);
    const auto pressed = Clock::now();
    inject.key(38, true);  // A
    std::this_thread::sleep_for(150ms);
    const auto released = Clock::now();
    inject.key(38, false);
    std::this_thread::sleep_for(80ms);
    const auto moved = Clock::now();
    inject.move(300, 200);
    inject.button(3, true);
    inject.button(3, false);
    inject.button(5, true);
    inject.button(5, false);
    std::this_thread::sleep_for(50ms);
    const auto steps = recorder.stop();

    ASSERT_EQ(steps.size(), 6u);
    const auto near = [](std::uint64_t actual, std::uint64_t expected) {
        return actual + 30 >= expected && actual <= expected + 30;
    };
    const auto down = std::get<KeyDown>(steps[0]);
    EXPECT_EQ(down.vk, 65u);
    EXPECT_TRUE(near(down.delay, gap_ms(started, pressed))) << down.delay;
    const auto up = std::get<KeyUp>(steps[1]);
    EXPECT_EQ(up.vk, 65u);
    EXPECT_TRUE(near(up.delay, gap_ms(pressed, released))) << up.delay;
    const auto move = std::get<MouseMove>(steps[2]);
    EXPECT_EQ(std::make_pair(move.x, move.y), std::make_pair(300, 200));
    EXPECT_TRUE(near(move.delay, gap_ms(released, moved))) << move.delay;
    EXPECT_EQ(std::get<MouseDown>(steps[3]).button, MouseButton::Right);
    EXPECT_EQ(std::get<MouseUp>(steps[4]).button, MouseButton::Right);
    EXPECT_EQ(std::get<Scroll>(steps[5]), (Scroll{std::get<Scroll>(steps[5]).delay, 0, 0, 0, -1}));
}

TEST_F(RecorderX11Fixture, HotKeysPressedWithXdotoolReachTheChannel) {
    run_xdotool({"key", "F9"});
    run_xdotool({"key", "F5"});
    run_xdotool({"key", "F6"});
    run_xdotool({"key", "F7"});
    std::vector<HotkeyEvent> received;
    while (auto event = hotkeys.receive_for(60s)) {  // a bound for a hang
        received.push_back(*event);
        if (received.size() == 3) break;
    }
    EXPECT_EQ(received, (std::vector<HotkeyEvent>{HotkeyEvent::Record, HotkeyEvent::Play,
                                                  HotkeyEvent::Pause}));
    EXPECT_FALSE(hotkeys.receive_for(200ms));  // a bounded look for one more
}

}  // namespace
}  // namespace dovrenik
