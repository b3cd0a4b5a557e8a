/*
 * Checks playback from the bottom up: delay arithmetic, the play_events loop, InjectionSession's
 * record of held input, and Player, which runs the loop on its own thread. FakeClock supplies
 * virtual time and the fake injector logs sends as text, so tests can compare whole sequences and
 * instants. RunFlags steer a run: tests set paused or stop from clock.on_sleep, called at the end
 * of a sleep, or from the progress callback. Ending an InjectionSession releases what is still
 * held, so tests of those releases read the log after the session is gone.
 */
#include "engine/playback/player.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <future>
#include <limits>
#include <stdexcept>

#include "../input_fakes.hpp"
#include "engine/playback/injection_session.hpp"
#include "engine/playback/macro_injection.hpp"
#include "engine/playback/playback.hpp"
#include "engine/playback/playback_timing.hpp"

namespace dovrenik {
namespace {

using namespace testing_input;
using namespace macro_event;

constexpr std::uint64_t u64_max = std::numeric_limits<std::uint64_t>::max();

// The delay is divided by the speed and the fraction dropped: 125 / 2.0 = 62.5 gives 62. Speeds of
// zero, below zero, NaN and 0.005 all count as 0.01, so 7 ms becomes 700, while 0.02 is used as it
// is and gives 350. A quotient too large for 64 bits stays at the maximum instead of wrapping to a
// short delay.
TEST(PlaybackTimingTest, DelaysScaledBySpeedAndSaturated) {
    struct Case {
        std::uint64_t delay;
        double speed;
        std::uint64_t expected;
    };
    const Case cases[] = {
        {125, 2.0, 62},
        {100, 3.0, 33},
        {100, 1.0, 100},
        {1, 3.0, 0},
        {7, 0.0, 700},
        {7, -5.0, 700},
        {7, 0.005, 700},
        {7, std::nan(""), 700},
        {7, 0.02, 350},
        {0, 0.5, 0},
        {u64_max, 0.01, u64_max},
        {u64_max, 1.0, u64_max},
        {1000, std::numeric_limits<double>::infinity(), 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(scaled_delay_ms(c.delay, c.speed), c.expected) << c.delay << " / " << c.speed;
    }
    // Loop count 0 turns into the largest 32-bit count, which is how "until stopped" is expressed
    // as a number of passes.
    EXPECT_EQ(pass_count(0), 4'294'967'295u);
    EXPECT_EQ(pass_count(3), 3u);
    // One second before the clock's last instant, even 10 seconds more would overflow the time
    // point. The sum must stop at the maximum, since a wrapped instant would lie in the past and
    // end the wait at once.
    const auto near_end = MonotonicClock::time_point::max() - std::chrono::seconds(1);
    EXPECT_EQ(later_by_ms(near_end, u64_max), MonotonicClock::time_point::max());
    EXPECT_EQ(later_by_ms(near_end, 10'000), MonotonicClock::time_point::max());
}

// Runs the playback loop on the test's thread against the fake clock and injector.
struct PlaybackFixture : ::testing::Test {
    FakeClock clock;
    // The factory gets the clock so that sends are stamped with virtual time. Its cost stays at
    // the default 0, so sending moves no time.
    FakeInjectorFactory injectors{&clock};
    RunFlags flags;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> progress;

    void play(const std::vector<MacroEvent>& events, double speed = 1.0, std::uint32_t loops = 1) {
        // The session lives only for this call. Its destructor has sent the closing releases by
        // the time play() returns, so the log can be compared right away.
        InjectionSession session(&injectors);
        play_events(events, speed, loops, flags, session, clock,
                    [this](std::uint64_t index, std::uint64_t total) {
                        progress.emplace_back(index, total);
                    });
    }
};

TEST_F(PlaybackFixture, LongDelaysAreSleptInSlicesOfAtMost50Ms) {
    play({KeyDown{125, 65}, KeyUp{100, 65}}, 2.0);
    // 125 / 2 = 62 (50 + 12), then 100 / 2 = 50.
    EXPECT_EQ(clock.sleeps, (std::vector<long long>{50, 12, 50}));
    // The second step is due 50 ms after the first one's instant: 62 + 50 = 112.
    EXPECT_EQ(injectors.log->sent_at_ms, (std::vector<long long>{62, 112}));
    EXPECT_EQ(injectors.sent(), (std::vector<std::string>{"key+ 38", "key- 38"}));
}

TEST_F(PlaybackFixture, InjectionCostDoesNotAccumulateOverTheMacro) {
    // Each injection takes 3 ms; a relative sleep would drift by 3 ms per step.
    FakeInjectorFactory slow{&clock, 3000us};
    std::vector<MacroEvent> events(100, MouseMove{10, 5, 5});
    InjectionSession session(&slow);
    play_events(events, 1.0, 1, flags, session, clock, nullptr);
    ASSERT_EQ(slow.log->sent_at_ms.size(), 100u);
    // The injector adds its 3 ms before it stamps the send, so step i, due at 10 * (i + 1), is
    // logged 3 ms later: 13 for the first and 1003 for the last. With a drift of 3 ms per step the
    // last would be logged at 1300.
    for (std::size_t i = 0; i < 100; ++i) EXPECT_EQ(slow.log->sent_at_ms[i], 10 * (i + 1) + 3) << i;
}

TEST_F(PlaybackFixture, StepsWithoutDelayYieldInsteadOfSleeping) {
    // The middle button is released without having been pressed. That release is still sent, as
    // "button- 2", and does not affect the right button, which stays held until the session ends.
    play({MouseMove{0, 1, 2}, MouseDown{0, MouseButton::Right}, MouseUp{0, MouseButton::Middle}});
    EXPECT_TRUE(clock.sleeps.empty());
    EXPECT_EQ(clock.yields, 3);
    // The right button was left pressed by the macro: the end of the run released it.
    EXPECT_EQ(injectors.sent(),
              (std::vector<std::string>{"move 1,2", "button+ 3", "button- 2", "button- 3"}));
}

TEST_F(PlaybackFixture, PassesRepeatTheListWithProgressPerPass) {
    play({KeyDown{0, 65}, KeyUp{0, 65}}, 1.0, 3);
    using P = std::pair<std::uint64_t, std::uint64_t>;
    // The index starts again at 0 in each pass, and the total is the length of the list, not the
    // steps of all three passes.
    EXPECT_EQ(progress, (std::vector<P>{{0, 2}, {1, 2}, {0, 2}, {1, 2}, {0, 2}, {1, 2}}));
}

TEST_F(PlaybackFixture, LoopCountZeroPlaysUntilStopped) {
    std::vector<MacroEvent> events{MouseMove{20, 1, 1}};
    InjectionSession session(&injectors);
    int steps = 0;
    play_events(events, 1.0, 0, flags, session, clock, [&](std::uint64_t, std::uint64_t) {
        // The stop is raised inside the 1000th progress call, and no further step may follow it.
        // The 20 ms delays add up to 20 seconds of virtual time but cost no real waiting.
        if (++steps == 1000) flags.stop = true;
    });
    EXPECT_EQ(steps, 1000);
}

TEST_F(PlaybackFixture, EmptyListSendsNothing) {
    // Nothing sets stop here, so an empty list has to end the run by itself even with loop count
    // 0.
    play({}, 1.0, 0);
    EXPECT_TRUE(progress.empty());
    EXPECT_TRUE(injectors.sent().empty());
}

TEST_F(PlaybackFixture, CodesWithoutKeyInjectNothingButReportProgress) {
    // 0, 108, 124 and 166 map to no key, and Wait sends nothing by design. They still count as
    // steps, so progress is reported six times while only code 160, the left Shift with keycode
    // 50, reaches the injector.
    play(
        {KeyDown{0, 0}, KeyDown{0, 108}, KeyDown{0, 124}, KeyUp{0, 166}, Wait{5}, KeyDown{0, 160}});
    EXPECT_EQ(progress.size(), 6u);
    EXPECT_EQ(injectors.sent(),
              (std::vector<std::string>{"key+ 50", "key- 50"}));  // the last: released at the end
}

// Each code is pressed and released as the physical key (Xvfb's evdev keycodes).
TEST_F(PlaybackFixture, RecordedCodesPlayTheirPhysicalKeys) {
    // Pairs of recorded code and expected keycode. Codes 18 and 164 both play the left Alt at 64,
    // while 165 keeps the right Alt at 108. Code 13 plays the main Enter at 36, even if it was
    // recorded from the keypad.
    const std::pair<std::uint32_t, int> cases[] = {
        {19, 127},  {44, 107}, {145, 78}, {144, 77}, {164, 64}, {165, 108}, {18, 64},  {91, 133},
        {92, 134},  {96, 90},  {97, 87},  {105, 81}, {106, 63}, {107, 86},  {109, 82}, {110, 91},
        {111, 106}, {13, 36},  {186, 47}, {187, 21}, {188, 59}, {189, 20},  {190, 60}, {191, 61},
        {192, 49},  {219, 34}, {220, 51}, {221, 35}, {222, 48}, {226, 94},  {161, 62}, {163, 105},
    };
    std::vector<MacroEvent> steps;
    std::vector<std::string> expected;
    for (const auto& [vk, keycode] : cases) {
        steps.push_back(KeyDown{0, vk});
        steps.push_back(KeyUp{0, vk});
        expected.push_back(fmt::format("key+ {}", keycode));
        expected.push_back(fmt::format("key- {}", keycode));
    }
    play(steps);
    EXPECT_EQ(injectors.sent(), expected);
}

TEST_F(PlaybackFixture, ScrollSendsHorizontalThenVerticalClicks) {
    // Horizontal amounts click button 7 when positive and 6 when negative; vertical ones click 4
    // when positive and 5 when negative. The first event gives two clicks of 7, then one of 5. Its
    // position 400,300 produces no move.
    play({Scroll{0, 400, 300, 2, -1}, Scroll{0, 0, 0, -1, 1}});
    EXPECT_EQ(injectors.sent(),
              (std::vector<std::string>{"button+ 7", "button- 7", "button+ 7", "button- 7",
                                        "button+ 5", "button- 5", "button+ 6", "button- 6",
                                        "button+ 4", "button- 4"}));
}

// Counts clicks and sets a stop flag after a number of them.
class StoppingInjector : public InputInjector {
  public:
    StoppingInjector(std::atomic<bool>& stop, int& presses) : stop_(stop), presses_(presses) {}
    bool press_key(PhysicalKey) override { return true; }
    bool release_key(PhysicalKey) override { return true; }
    bool press_button(std::uint8_t) override {
        if (++presses_ == 5) stop_ = true;
        return true;
    }
    bool release_button(std::uint8_t) override { return true; }
    bool move_pointer(std::int32_t, std::int32_t) override { return true; }

  private:
    // References to the test's own variables, because the session owns the injector and the test
    // has to read the count from outside.
    std::atomic<bool>& stop_;
    int& presses_;
};

TEST(MacroInjectionTest, HugeScrollEndsAtStop) {
    std::atomic<bool> stop{false};
    int presses = 0;
    struct Factory : InputInjectorFactory {
        std::atomic<bool>* stop;
        int* presses;
        Result<std::unique_ptr<InputInjector>> open() override {
            return std::unique_ptr<InputInjector>(new StoppingInjector(*stop, *presses));
        }
    } factory;
    factory.stop = &stop;
    factory.presses = &presses;
    InjectionSession session(&factory);
    // The smallest 32-bit value has no positive counterpart in 32 bits, so its click count of
    // 2'147'483'648 needs a wider type. The fifth horizontal click raises stop, which must end
    // that axis and also keep the vertical one from starting: the count stays at 5.
    inject_event(session,
                 Scroll{0, 0, 0, std::numeric_limits<std::int32_t>::min(),
                        std::numeric_limits<std::int32_t>::min()},
                 stop);
    EXPECT_EQ(presses, 5);
}

TEST_F(PlaybackFixture, PauseHoldsTheRemainingWaitAndStopEndsAPause) {
    // Paused 50 ms into a 100 ms delay (at the end of its first slice) for 500 ms: the
    // step comes 50 ms after the pause ends.
    clock.on_sleep = [this](long long now) {
        // The first sleep ends at 20 ms, below 40, so the key goes down before the pause. The next
        // slice ends at 70 and starts it, with 50 of the 100 ms still to wait.
        if (now >= 40 && now < 540) flags.paused = true;
        if (now >= 540) flags.paused = false;
    };
    play({KeyDown{20, 65}, KeyUp{100, 65}});
    // The held key is up while paused and down again before the wait goes on.
    ASSERT_EQ(injectors.sent(),
              (std::vector<std::string>{"key+ 38", "key- 38", "key+ 38", "key- 38"}));
    const auto& at = injectors.log->sent_at_ms;
    // Ranges, because the tests fix only an upper limit for a slice. With 50 ms slices counted
    // from 70, the first one to reach 540 ends at 570: the key is pressed again there and released
    // at 620.
    EXPECT_EQ(at[0], 20);
    EXPECT_LE(at[1], 120);
    EXPECT_GE(at[2], 540);
    EXPECT_LE(at[2], 600);
    EXPECT_GE(at[3], 620);
    EXPECT_LE(at[3], 670);
    for (long long slice : clock.sleeps) EXPECT_LE(slice, 50);
}

TEST_F(PlaybackFixture, PauseLetsGoOfHeldInputAndResumePressesItAgainInOrder) {
    // Shift, then the left button, held across a pause during the 200 ms delay.
    clock.on_sleep = [this](long long now) { flags.paused = now >= 60 && now < 400; };
    play({KeyDown{0, 16}, MouseDown{10, MouseButton::Left}, MouseMove{200, 5, 5},
          MouseUp{0, MouseButton::Left}, KeyUp{0, 16}});
    EXPECT_EQ(injectors.sent(),
              (std::vector<std::string>{"key+ 50", "button+ 1",  // before the pause
                                        "button- 1", "key- 50",  // paused: the desktop is free
                                        "key+ 50", "button+ 1",  // resumed: pressed again, in order
                                        "move 5,5", "button- 1", "key- 50"}));
    // The releases and presses made for the pause are not steps: the count stays at the five
    // events of the list.
    EXPECT_EQ(progress.size(), 5u);
}

TEST_F(PlaybackFixture, StopWhilePausedEndsWithinOneSlice) {
    clock.on_sleep = [this](long long now) {
        // The first sleep ends at exactly 10 ms, which is not yet past 10, so the key is pressed.
        // The second ends at 20 and pauses. The paused flag is still set when stop comes, so the
        // stop has to be noticed while waiting in the pause.
        if (now > 10) flags.paused = true;
        if (now >= 1000) flags.stop = true;
    };
    play({KeyDown{10, 65}, KeyUp{10, 65}});
    EXPECT_LE(clock.elapsed_ms(), 1050);
    // The key it pressed went up with the pause; the stop presses nothing again.
    EXPECT_EQ(injectors.sent(), (std::vector<std::string>{"key+ 38", "key- 38"}));
    EXPECT_EQ(progress.size(), 1u);
}

TEST_F(PlaybackFixture, StopDuringALongDelayIsSeenWithinOneSlice) {
    clock.on_sleep = [this](long long now) {
        // Slices of 50 ms end at 50, 100 and 150, and the third raises stop. The hour-long delay
        // is then abandoned and its key release does not count as a step, which leaves progress at
        // 2.
        if (now >= 130) flags.stop = true;
    };
    play({KeyDown{0, 65}, MouseDown{0, MouseButton::Left}, KeyUp{3'600'000, 65}});
    EXPECT_LE(clock.elapsed_ms(), 180);
    EXPECT_EQ(progress.size(), 2u);
}

TEST(InjectionSessionTest, EndOfRunReleasesOnlyWhatIsStillHeld) {
    FakeInjectorFactory injectors;
    {
        InjectionSession session(&injectors);
        session.press_key({InputKey::ShiftLeft, 0});
        session.press_key({InputKey::KeyA, 0});
        session.release_key({InputKey::KeyA, 0});
        session.press_button(1);
        // A key without a name of its own is sent by its raw keycode and is tracked as held like
        // the others.
        session.press_key({InputKey::Unidentified, 134});
        EXPECT_FALSE(session.press_key({InputKey::Fn, 0}));  // no keycode
        // A click releases its own button, so nothing of it is left for the end of the run.
        session.click_button(4);
    }
    // At the end the held keys go up before the held buttons, although button 1 was pressed before
    // keycode 134. The A key is already up and is not released twice.
    EXPECT_EQ(injectors.sent(), (std::vector<std::string>{
                                    "key+ 50", "key+ 38", "key- 38", "button+ 1", "key+ 134",
                                    "button+ 4", "button- 4", "key- 50", "key- 134", "button- 1"}));
    EXPECT_EQ(injectors.log->opened, 1);
    EXPECT_EQ(injectors.log->closed, 1);
}

TEST(InjectionSessionTest, PausesReleaseAndRestoreInPressOrder) {
    FakeInjectorFactory injectors;
    {
        InjectionSession session(&injectors);
        session.release_for_pause();  // nothing held: nothing sent
        session.resume_after_pause();
        session.press_button(3);
        session.press_key({InputKey::ControlLeft, 0});
        session.press_button(3);  // pressed twice, still first in the order
        session.release_for_pause();
        session.resume_after_pause();
        session.release_key({InputKey::ControlLeft, 0});
        session.release_for_pause();  // a second pause; then the run ends while paused
    }
    // The second press of button 3 is sent again but adds no second entry, so one release is
    // enough. A pause releases in reverse order of pressing and the resume presses in the original
    // order. After the second pause nothing is down, so the end of the session sends nothing more.
    EXPECT_EQ(injectors.sent(),
              (std::vector<std::string>{"button+ 3", "key+ 37", "button+ 3", "key- 37", "button- 3",
                                        "button+ 3", "key+ 37", "key- 37", "button- 3"}));
}

TEST(InjectionSessionTest, WithoutAConnectionNothingIsSent) {
    FakeInjectorFactory injectors;
    injectors.refuse = true;
    // The factory refuses to open. The session can still be used, and its calls answer false
    // instead of failing harder; a null factory gives the same behaviour.
    InjectionSession session(&injectors);
    EXPECT_FALSE(session.connected());
    EXPECT_FALSE(session.press_key({InputKey::KeyA, 0}));
    InjectionSession without_factory(nullptr);
    EXPECT_FALSE(without_factory.move_pointer(1, 1));
}

// The player itself: its thread, its flags and its callbacks.
struct PlayerFixture : ::testing::Test {
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    // This factory gets no clock, so sends are stamped 0 and do not move the virtual time that the
    // player's thread sleeps on.
    std::shared_ptr<FakeInjectorFactory> injectors = std::make_shared<FakeInjectorFactory>();
    // Declared last and so destroyed first, while the fixture still holds the clock and the
    // injectors.
    Player player;

    PlayerFixture() {
        player.set_injector_factory(injectors);
        player.set_clock(clock);
    }

    struct Finish {
        bool running = false;  // is_running as on_finish saw it
        RunOutcome outcome = RunOutcome::Finished;
    };

    // Starts a playback and answers a future that is ready when on_finish ran.
    std::future<Finish> start(std::vector<MacroEvent> events, std::uint32_t loops = 1,
                              PlaybackProgressCallback on_progress = nullptr) {
        // Shared, because the callback outlives this function and a promise itself cannot be
        // copied. A second call of on_finish would make set_value throw.
        auto finished = std::make_shared<std::promise<Finish>>();
        auto future = finished->get_future();
        player.start(std::move(events), 1.0, loops, std::move(on_progress),
                     [this, finished](RunOutcome outcome) {
                         finished->set_value({player.flags().is_running.load(), outcome});
                     });
        return future;
    }
};

TEST_F(PlayerFixture, FinishComesOnceAfterPlayingEndsAndReleasesHeldInput) {
    auto finished = start({KeyDown{0, 116}, MouseDown{5, MouseButton::Left}});
    ASSERT_EQ(finished.wait_for(5s), std::future_status::ready);
    EXPECT_FALSE(finished.get().running);  // is_running was already false
    EXPECT_EQ(injectors->sent(),
              (std::vector<std::string>{"key+ 71", "button+ 1", "key- 71", "button- 1"}));
    EXPECT_EQ(injectors->log->opened, 1);  // one connection for the whole run
}

TEST_F(PlayerFixture, SecondStartWhilePlayingIsIgnored) {
    // The flag is set by hand, so no thread is really playing. The 50 ms below are real time,
    // giving a playback started by mistake the chance to show itself.
    player.flags().is_running = true;  // as if a playback ran
    bool called = false;
    player.start({KeyDown{0, 65}}, 1.0, 1, nullptr, [&](RunOutcome) { called = true; });
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(called);
    EXPECT_TRUE(injectors->sent().empty());
    player.flags().is_running = false;
}

TEST_F(PlayerFixture, StopFlagStaysSetUntilTheNextStart) {
    // Both flags are left over from before the start. If start kept them, stop would cut the run
    // short and paused would hold it beyond the 5 s wait.
    player.flags().stop = true;
    player.flags().paused = true;
    auto finished = start({KeyDown{0, 65}, KeyUp{0, 65}});
    ASSERT_EQ(finished.wait_for(5s), std::future_status::ready);
    EXPECT_FALSE(player.flags().stop.load());  // cleared by start, and the run completed
    EXPECT_EQ(injectors->sent().size(), 2u);

    // With loop count 0 the run ends through this stop, raised by the first slice of the 500 ms
    // delay. The flag must still read true after the finish.
    clock->on_sleep = [this](long long) { player.flags().stop = true; };
    auto stopped = start({KeyDown{0, 65}, KeyUp{500, 65}}, 0);
    ASSERT_EQ(stopped.wait_for(5s), std::future_status::ready);
    EXPECT_TRUE(player.flags().stop.load());
}

// The end tells how the playback ended: through every pass, by a stop (during a delay,
// or one that only the last step saw), or by a failure that escaped the loop.
TEST_F(PlayerFixture, TheFinishSaysHowThePlaybackEnded) {
    const auto stop_now = [this] { player.flags().request_stop(); };
    const auto fail_now = [] { throw std::runtime_error("lost"); };
    struct Case {
        const char* what;
        std::vector<MacroEvent> events;
        std::uint32_t loops;
        std::function<void()> on_sleep;
        std::function<void()> on_progress;
        RunOutcome expected;
    };
    // A stop raised during the last step counts as Stopped even though no step was left to skip.
    // An exception from the progress callback is reported as Failed; it must not leave the
    // player's thread, where it would terminate the program.
    const Case cases[] = {
        {"two passes", {KeyDown{5, 65}, KeyUp{5, 65}}, 2, nullptr, nullptr, RunOutcome::Finished},
        {"no steps", {}, 0, nullptr, nullptr, RunOutcome::Finished},
        {"stopped in a delay", {Wait{600'000}}, 1, stop_now, nullptr, RunOutcome::Stopped},
        {"stopped at the last step", {KeyDown{0, 65}}, 1, nullptr, stop_now, RunOutcome::Stopped},
        {"endless until stopped", {MouseMove{0, 1, 1}}, 0, nullptr, stop_now, RunOutcome::Stopped},
        {"failed", {KeyDown{0, 65}, KeyUp{9, 65}}, 1, nullptr, fail_now, RunOutcome::Failed},
    };
    for (const Case& c : cases) {
        clock->on_sleep = [&c](long long) {
            if (c.on_sleep) c.on_sleep();
        };
        // The callbacks refer to the current case, so its finish is awaited before the loop goes
        // on to the next one.
        auto finished = start(c.events, c.loops, [&c](std::uint64_t, std::uint64_t) {
            if (c.on_progress) c.on_progress();
        });
        ASSERT_EQ(finished.wait_for(5s), std::future_status::ready) << c.what;
        EXPECT_EQ(finished.get().outcome, c.expected) << c.what;
    }
    // The clock belongs to the fixture and outlives the table, so the callback that refers to a
    // case is removed here.
    clock->on_sleep = nullptr;
}

TEST_F(PlayerFixture, WithoutInjectorTheTimingAndProgressStillRun) {
    player.set_injector_factory(nullptr);
    // Atomic, because the progress callback runs on the player's thread.
    std::atomic<int> steps{0};
    auto finished = std::make_shared<std::promise<void>>();
    player.start(
        {KeyDown{10, 65}, KeyUp{10, 65}}, 1.0, 2, [&](std::uint64_t, std::uint64_t) { ++steps; },
        [finished](RunOutcome) { finished->set_value(); });
    ASSERT_EQ(finished->get_future().wait_for(5s), std::future_status::ready);
    // Two steps in each of two passes: progress is reported 4 times although nothing can be sent.
    EXPECT_EQ(steps.load(), 4);
}

}  // namespace
}  // namespace dovrenik
