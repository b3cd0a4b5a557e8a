/*
 * Drives the hot-key dispatcher with a hand-set clock and a fake application handle that records
 * the events sent to the page. Most tests set the recorder, player or script flags directly, press
 * a key and compare the events or flags that result. The last test sends presses through the
 * recorder's channel to the running dispatcher task instead.
 */
#include "app/hotkey_dispatcher.hpp"

#include <gtest/gtest.h>

#include <chrono>

#include "../commands/command_test_support.hpp"

namespace dovrenik {
namespace {

using namespace std::chrono_literals;
using testing_support::FakeAppHandle;
using testing_support::RecordedEvent;

// Members are built in declaration order: `state` refers into `created`, and the dispatcher takes
// `state` and `app`, so it has to stay last.
class HotkeyDispatcherTest : public ::testing::Test {
  protected:
    HotkeyDispatcherTest()
        : created(AppState::create({})),
          state(*created.state),
          dispatcher(state, app, [this] { return now; }) {}

    // The clock must be set before handle(), which reads the time of the press from it. The event
    // is handled on the calling thread, so its effects can be checked straight afterwards.
    void press(HotkeyEvent event, std::chrono::milliseconds at) {
        now = std::chrono::steady_clock::time_point(at);
        dispatcher.handle(event);
    }
    std::vector<RecordedEvent> events() { return app.events(); }

    AppStateAndReceiver created;
    AppState& state;
    FakeAppHandle app;
    std::chrono::steady_clock::time_point now{};
    HotkeyDispatcher dispatcher;
};

const RecordedEvent record_toggle{"recording_toggle_requested", "null"};
const RecordedEvent play_toggle{"playback_toggle_requested", "null"};
const RecordedEvent pause_toggle{"pause_toggle_requested", "null"};

TEST_F(HotkeyDispatcherTest, RecordPressesAreDebouncedFromTheLastAcceptedOne) {
    press(HotkeyEvent::Record, 10'000ms);  // the first press is always accepted
    press(HotkeyEvent::Record, 10'300ms);  // dropped, and does not move the reference
    // Had the dropped press moved the reference, only 300 ms would have passed here and this press
    // would be dropped too.
    press(HotkeyEvent::Record, 10'600ms);  // 600 ms after the accepted one
    press(HotkeyEvent::Record, 11'099ms);  // 499 ms: dropped
    press(HotkeyEvent::Record, 11'100ms);  // exactly 500 ms: accepted
    EXPECT_EQ(events(), (std::vector<RecordedEvent>{record_toggle, record_toggle, record_toggle}));
}

TEST_F(HotkeyDispatcherTest, FirstRecordPressIsAcceptedEvenAtClockZero) {
    // A last-accepted time that merely started at zero would make this press look 0 ms old and
    // drop it.
    press(HotkeyEvent::Record, 0ms);
    EXPECT_EQ(events(), (std::vector<RecordedEvent>{record_toggle}));
}

TEST_F(HotkeyDispatcherTest, PlayStopsAPausedPlaybackBeforeAScriptAndSendsNothing) {
    auto& player = state.player.flags();
    auto& runner = state.script_runner.flags();
    player.is_running = true;
    player.paused = true;
    runner.is_running = true;
    runner.paused = true;
    press(HotkeyEvent::Play, 0ms);
    EXPECT_TRUE(player.stop);
    EXPECT_FALSE(player.paused);  // ended, not resumed
    EXPECT_FALSE(runner.stop);    // only the playback
    EXPECT_TRUE(runner.paused);
    EXPECT_TRUE(events().empty());

    // With the playback over, the same key now reaches the script that the first press left alone.
    player.is_running = false;
    press(HotkeyEvent::Play, 1ms);
    EXPECT_TRUE(runner.stop);
    EXPECT_FALSE(runner.paused);
    EXPECT_TRUE(events().empty());
}

TEST_F(HotkeyDispatcherTest, PlayAsksThePageOnlyWhileNothingRecords) {
    press(HotkeyEvent::Play, 0ms);
    press(HotkeyEvent::Play, 1ms);  // play presses are never dropped
    state.recorder->shared().is_recording = true;
    press(HotkeyEvent::Play, 2ms);  // a recording runs: nothing happens
    EXPECT_EQ(events(), (std::vector<RecordedEvent>{play_toggle, play_toggle}));
    // The press during a recording does not turn into a stop request for the idle player either.
    EXPECT_FALSE(state.player.flags().stop);
}

TEST_F(HotkeyDispatcherTest, PauseTogglesARecordingOrAsksThePage) {
    state.recorder->shared().is_recording = true;
    press(HotkeyEvent::Pause, 0ms);
    EXPECT_TRUE(state.recorder->shared().is_paused);
    press(HotkeyEvent::Pause, 1ms);
    EXPECT_FALSE(state.recorder->shared().is_paused);
    // The flag is cleared by hand, so the next press takes the other path and asks the page.
    state.recorder->shared().is_recording = false;
    press(HotkeyEvent::Pause, 2ms);  // nothing records, plays or runs: still sent
    EXPECT_EQ(events(), (std::vector<RecordedEvent>{{"recording_paused_changed", "true"},
                                                    {"recording_paused_changed", "false"},
                                                    pause_toggle}));
}

TEST(HotkeyDispatcherTask, TakesPressesOffTheRealChannel) {
    // The task runs for the life of the process, so its state and handle must too.
    static auto created = AppState::create({});
    static FakeAppHandle app;
    start_hotkey_dispatcher(*created.state, app, created.hotkey_receiver);
    created.state->recorder->hotkey_sender()->send(HotkeyEvent::Pause);
    created.state->recorder->hotkey_sender()->send(HotkeyEvent::Record);
    // The limit only bounds a hang.
    for (int i = 0; i < 6000 && app.events().size() < 2; ++i) std::this_thread::sleep_for(10ms);
    // The events come out in the order the presses were sent. The Record press is accepted as the
    // first one this dispatcher sees.
    EXPECT_EQ(app.events(), (std::vector<RecordedEvent>{pause_toggle, record_toggle}));
}

}  // namespace
}  // namespace dovrenik
