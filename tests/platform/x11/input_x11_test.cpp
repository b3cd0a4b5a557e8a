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
    inject.key(134, true);  // the right Super key
    inject.key(134, false);
    inject.key(135, true);  // the menu key has no member of its own
    inject.key(135, false);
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
        input_event::KeyPress{key(InputKey::MetaRight)},
        input_event::KeyRelease{key(InputKey::MetaRight)},
        input_event::KeyPress{{InputKey::Unidentified, 135}},
        input_event::KeyRelease{{InputKey::Unidentified, 135}},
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

// The delays are the server's gaps between the events, exactly, however late the
// listener got them; the server is made to wait between them, and the test's own window
// reads the times it stamped.
TEST_F(RecorderX11Fixture, RecordsInjectedInputWithItsCodesAndDelays) {
    focus.watch_device_events();
    const auto [x, y] = focus.on_screen(100, 80);
    TestInjector inject;
    recorder.start();
    inject.key(38, true, 100);  // A
    inject.key(38, false, 150);
    inject.move(x, y, 80);
    inject.button(3, true);
    inject.button(3, false, 30);
    inject.button(5, true);
    inject.button(5, false);  // a wheel release is no step
    // Six steps, once the recorder has taken them all.
    for (int i = 0; i < 12000 && recorder.buffer()->forwarded.load() < 6; ++i) {
        std::this_thread::sleep_for(5ms);
    }
    const auto steps = recorder.stop();
    const std::vector<unsigned long> stamped = focus.device_event_times(7);
    ASSERT_EQ(stamped.size(), 7u);
    const auto gap = [&stamped](std::size_t index) {
        return static_cast<std::uint64_t>(
            static_cast<std::uint32_t>(stamped[index] - stamped[index - 1]));
    };

    ASSERT_EQ(steps.size(), 6u);
    const auto down = std::get<KeyDown>(steps[0]);
    EXPECT_EQ(down.vk, 65u);
    // From the start, which came before the server's wait. The server counts that wait in
    // whole milliseconds of its own clock, so in real time it may fall short by up to one.
    EXPECT_GE(down.delay, 99u);
    const auto up = std::get<KeyUp>(steps[1]);
    EXPECT_EQ(up.vk, 65u);
    EXPECT_EQ(up.delay, gap(1));
    EXPECT_GE(up.delay, 150u);
    const auto move = std::get<MouseMove>(steps[2]);
    EXPECT_EQ(std::make_pair(move.x, move.y), std::make_pair(x, y));
    EXPECT_EQ(move.delay, gap(2));
    EXPECT_GE(move.delay, 80u);
    EXPECT_EQ(std::get<MouseDown>(steps[3]), (MouseDown{gap(3), MouseButton::Right}));
    EXPECT_EQ(std::get<MouseUp>(steps[4]), (MouseUp{gap(4), MouseButton::Right}));
    EXPECT_GE(gap(4), 30u);
    EXPECT_EQ(std::get<Scroll>(steps[5]), (Scroll{gap(5), 0, 0, 0, -1}));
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
