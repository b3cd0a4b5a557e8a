// The player against a real X server, watched by a RECORD client of the test's own.

#include <gtest/gtest.h>

#include <future>

#include "engine/playback/player.hpp"
#include "engine/recording/recorder.hpp"
#include "platform/x11/x11_input.hpp"
#include "platform/x11/xtest_injector.hpp"
#include "x11_test_support.hpp"

namespace dovrenik {
namespace {

using namespace x11_testing;
using namespace macro_event;

// Set during static initialization, so Xlib is prepared for threads before a fixture opens a
// display; SetUp checks the result.
const bool xlib_threads = init_xlib_threads();

// The injector factory and the tests' Observer share `registry`, which lets an observed key press
// be attributed to the application. A fatal failure in SetUp skips the test body.
struct PlayerX11Fixture : ::testing::Test {
    FocusWindow focus;
    std::shared_ptr<InjectorRegistry> registry = std::make_shared<InjectorRegistry>();
    Player player;

    void SetUp() override {
        ASSERT_TRUE(xlib_threads);
        ASSERT_TRUE(focus.ok()) << "no X display";
        player.set_injector_factory(std::make_shared<XTestInjectorFactory>(registry));
    }

    // Starts a playback; the future is ready when on_finish ran.
    std::future<void> play(std::vector<MacroEvent> events, double speed, std::uint32_t loops,
                           std::atomic<int>* steps = nullptr) {
        // std::function needs copyable callables and a promise can only be moved, so the callback
        // holds it through a shared_ptr, which also keeps it alive after this function returns.
        auto finished = std::make_shared<std::promise<void>>();
        player.start(
            std::move(events), speed, loops,
            [steps](std::uint64_t, std::uint64_t) {
                // The callback keeps the raw pointer, so the counter must outlive the run; null
                // means no counting.
                if (steps) ++*steps;
            },
            [finished](RunOutcome) { finished->set_value(); });
        return finished->get_future();
    }
};

// The first number of each event is its delay in milliseconds: one pass adds up to 70 ms, or 35 ms
// at speed 2.
const std::vector<MacroEvent> drag_macro{
    MouseMove{0, 100, 100},  MouseDown{10, MouseButton::Left},
    MouseMove{20, 250, 180}, MouseUp{10, MouseButton::Left},
    KeyDown{10, 65},         KeyUp{10, 65},
    Scroll{10, 0, 0, 1, -1},
};

// One pass as the server reports it: seven macro events give eight input events, because the
// scroll by (1, -1) arrives as one wheel event for each axis.
const std::vector<InputEvent> drag_input{
    input_event::Motion{100, 100},
    input_event::ButtonPress{InputButton::left()},
    input_event::Motion{250, 180},
    input_event::ButtonRelease{InputButton::left()},
    input_event::KeyPress{{InputKey::KeyA, 0}},
    input_event::KeyRelease{{InputKey::KeyA, 0}},
    input_event::Wheel{1, 0},
    input_event::Wheel{0, -1},
};

std::vector<InputEvent> events_of(const std::vector<Observed>& observed) {
    std::vector<InputEvent> events;
    for (const auto& item : observed) events.push_back(item.event);
    return events;
}

TEST_F(PlayerX11Fixture, PlaysInOrderAtThePositionsForEveryPass) {
    // Must exist before the playback starts, or the first events could go unrecorded.
    Observer observer(registry);
    auto finished = play(drag_macro, 2.0, 2);
    ASSERT_EQ(finished.wait_for(10s), std::future_status::ready);
    const auto observed = observer.finish();
    std::vector<InputEvent> expected = drag_input;
    expected.insert(expected.end(), drag_input.begin(), drag_input.end());
    EXPECT_EQ(events_of(observed), expected);
    for (const auto& item : observed) {
        if (std::holds_alternative<input_event::KeyPress>(item.event)) {
            EXPECT_EQ(item.source, InputSource::Application);
        }
    }
}

TEST_F(PlayerX11Fixture, SpeedDividesTheDelays) {
    // Only the second move has a delay, so speed 1 allows 400 to 650 ms and speed 4 allows 100 to
    // 350 ms. A player that ignored the speed would need 400 ms and fail the second round.
    const std::vector<MacroEvent> slow{MouseMove{0, 1, 1}, MouseMove{400, 2, 2}};
    for (double speed : {1.0, 4.0}) {
        const auto begun = std::chrono::steady_clock::now();
        ASSERT_EQ(play(slow, speed, 1).wait_for(10s), std::future_status::ready);
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - begun);
        // Never early; a loaded machine may be late, but not by the whole difference.
        EXPECT_GE(took.count(), 400 / speed);
        EXPECT_LT(took.count(), 400 / speed + 250);
    }
}

TEST_F(PlayerX11Fixture, PauseHoldsResumeGoesOnStopEndsAndReleasesHeldInput) {
    Observer observer(registry);
    // Nothing in the macro releases these two, and a loop count of 0 keeps it repeating until the
    // stop flag is set.
    std::vector<MacroEvent> endless{KeyDown{0, 160}, MouseDown{0, MouseButton::Left}};
    for (int i = 0; i < 20; ++i) endless.push_back(MouseMove{20, 10 + i, 10});
    std::atomic<int> steps{0};
    auto finished = play(endless, 1.0, 0, &steps);
    // The limits of these waits only bound a hang.
    const auto eventually = [](const auto& done) {
        for (int poll = 0; poll < 6000 && !done(); ++poll) std::this_thread::sleep_for(10ms);
        return done();
    };
    constexpr unsigned shift_keycode = 50;  // Xvfb's evdev map

    // The third step is the first move, so both presses have been played by then; the server must
    // also report Shift as down.
    ASSERT_TRUE(eventually([&] { return steps.load() >= 3 && all_down({shift_keycode}); }));
    player.flags().paused = true;
    // A held playback lets go of what it pressed: from then on it takes no step.
    ASSERT_TRUE(eventually([&] { return !all_down({shift_keycode}); }));
    const int held_at = steps.load();
    // Moves are 20 ms apart, so a run that was still going would take about 15 steps in this time.
    std::this_thread::sleep_for(300ms);  // a bounded look for a step that should not come
    EXPECT_EQ(steps.load(), held_at);
    EXPECT_TRUE(player.flags().is_running.load());
    player.flags().paused = false;
    EXPECT_TRUE(eventually([&] { return steps.load() > held_at; }));

    // Nothing waits between these stores, so the run may notice the pause or miss it; only its end
    // is awaited.
    player.flags().paused = true;
    player.flags().paused = false;
    player.flags().stop = true;
    ASSERT_EQ(finished.wait_for(60s), std::future_status::ready);
    EXPECT_FALSE(player.flags().is_running.load());

    const auto observed = events_of(observer.finish());
    // Guards the iterator arithmetic below, which needs at least two events.
    ASSERT_GE(observed.size(), 2u);
    // The run ended holding Shift and the left button: both were let go.
    const std::vector<InputEvent> tail(observed.end() - 2, observed.end());
    // The releases come in the order of the presses, Shift before the button.
    EXPECT_EQ(tail, (std::vector<InputEvent>{input_event::KeyRelease{{InputKey::ShiftLeft, 0}},
                                             input_event::ButtonRelease{InputButton::left()}}));
}

TEST_F(PlayerX11Fixture, MacroHoldingThePlayKeyPlaysToItsEnd) {
    // The application's listener with its hot keys, as at start-up.
    X11Input input = make_x11_input();
    auto [recorder, hotkeys] = Recorder::create();
    recorder->start_listener(input.listener);
    // Waits up to 60 s, since keys played before the listener runs would prove nothing about the
    // hot keys.
    for (int i = 0; i < 12000 && !recorder->is_listening(); ++i) std::this_thread::sleep_for(5ms);
    ASSERT_TRUE(recorder->is_listening());
    // Replaces the factory from SetUp with the one made together with this listener.
    player.set_injector_factory(input.injectors);

    std::atomic<int> steps{0};
    // Key 116 stays down from the first event to the last, while 120 and 117 are pressed and
    // released.
    const std::vector<MacroEvent> macro{KeyDown{0, 116}, KeyDown{30, 120}, KeyUp{30, 120},
                                        KeyDown{0, 117}, KeyUp{0, 117},    KeyUp{30, 116}};
    ASSERT_EQ(play(macro, 1.0, 1, &steps).wait_for(10s), std::future_status::ready);
    // All six events were played, and the macro's own keys neither set the stop flag nor reached
    // the hot key channel.
    EXPECT_EQ(steps.load(), 6);
    EXPECT_FALSE(player.flags().stop.load());
    EXPECT_FALSE(hotkeys->receive_for(300ms));

    // A press from outside still works.
    TestInjector().key(71, true);
    TestInjector().key(71, false);
    // Also shows that the silence before came from a working listener.
    EXPECT_EQ(hotkeys->receive_for(3s), HotkeyEvent::Play);
    input.listener->stop();
}

}  // namespace
}  // namespace dovrenik
