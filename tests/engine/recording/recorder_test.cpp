#include "engine/recording/recorder.hpp"

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include <fmt/format.h>

#include "../input_fakes.hpp"
#include "engine/recording/recorder_callback.hpp"
#include "engine/recording/recording_consumer.hpp"

namespace dovrenik {
namespace {

using namespace testing_input;
using namespace macro_event;

input_event::KeyPress press(InputKey key) { return {{key, 0}}; }
input_event::KeyRelease release(InputKey key) { return {{key, 0}}; }

std::vector<HotkeyEvent> drain(Channel<HotkeyEvent>& channel) {
    std::vector<HotkeyEvent> received;
    while (auto event = channel.try_receive()) received.push_back(*event);
    return received;
}

struct CallbackFixture : ::testing::Test {
    std::shared_ptr<RecorderShared> shared = std::make_shared<RecorderShared>();
    ChannelPtr<HotkeyEvent> hotkeys = std::make_shared<Channel<HotkeyEvent>>();
    std::shared_ptr<RawEventQueue> queue = std::make_shared<RawEventQueue>();
    std::shared_ptr<RecordingBuffer> buffer = std::make_shared<RecordingBuffer>();
    RecorderCallback callback{shared, hotkeys, queue, buffer, nullptr};

    std::size_t queued() {
        std::size_t count = 0;
        while (queue->try_pop()) ++count;
        return count;
    }
};

TEST_F(CallbackFixture, KeyPressesMatchingACodeSendTheirHotKey) {
    struct Case {
        InputEvent event;
        std::vector<HotkeyEvent> expected;
    };
    const Case cases[] = {
        {press(InputKey::F9), {HotkeyEvent::Record}},
        {press(InputKey::F5), {HotkeyEvent::Play}},
        {press(InputKey::F6), {HotkeyEvent::Pause}},
        {press(InputKey::F7), {}},
        {release(InputKey::F9), {}},  // releases never fire
        {press(InputKey::Comma), {}},
        {press(InputKey::Fn), {}},  // code 0 never matches
        {press(InputKey::Unidentified), {}},
    };
    for (const Case& c : cases) {
        callback.on_input(c.event, InputSource::Desktop, 0);
        EXPECT_EQ(drain(*hotkeys), c.expected) << c.event.index();
    }
}

TEST_F(CallbackFixture, SharedCodeFiresOnlyTheFirstOfRecordPlayPause) {
    shared->play_hotkey_vk = 120;
    shared->pause_hotkey_vk = 120;
    callback.on_input(press(InputKey::F9), InputSource::Desktop, 0);
    EXPECT_EQ(drain(*hotkeys), std::vector<HotkeyEvent>{HotkeyEvent::Record});
    callback.on_input(release(InputKey::F9), InputSource::Desktop, 0);
    shared->record_hotkey_vk = 0;  // a zero code matches no key
    callback.on_input(press(InputKey::F9), InputSource::Desktop, 0);
    EXPECT_EQ(drain(*hotkeys), std::vector<HotkeyEvent>{HotkeyEvent::Play});
}

// While the settings capture a key no press is a hot key; the keys are still recorded.
TEST_F(CallbackFixture, HeldHotKeysFireNothingUntilLetGo) {
    shared->is_recording = true;
    shared->hotkey_suspension.hold("main");
    callback.on_input(press(InputKey::F5), InputSource::Desktop, 0);
    callback.on_input(press(InputKey::F9), InputSource::Desktop, 0);
    callback.on_input(release(InputKey::F9), InputSource::Desktop, 0);
    EXPECT_TRUE(drain(*hotkeys).empty());
    EXPECT_EQ(queued(), 3u);
    shared->hotkey_suspension.release("main", std::nullopt);
    callback.on_input(press(InputKey::F9), InputSource::Desktop, 0);
    EXPECT_EQ(drain(*hotkeys), std::vector<HotkeyEvent>{HotkeyEvent::Record});
}

// A key held down repeats its press (the X server does so for every key held past its
// repeat delay, and a loaded server may serve a short press's release that late): only the
// press after a release is a new one. Were the repeats presses, the play key would stop a
// replay and its repeat ask the page to start it again.
TEST_F(CallbackFixture, APressOfAKeyStillDownIsARepeatAndFiresNothing) {
    struct Step {
        InputEvent event;
        InputSource source;
        std::vector<HotkeyEvent> fired;
    };
    const auto desktop = InputSource::Desktop;
    const Step steps[] = {
        {press(InputKey::F5), desktop, {HotkeyEvent::Play}},
        {press(InputKey::F5), desktop, {}},
        {press(InputKey::F5), desktop, {}},
        {release(InputKey::F5), desktop, {}},
        {press(InputKey::F5), desktop, {HotkeyEvent::Play}},
        {release(InputKey::F5), desktop, {}},
        // A key this application holds (a replay's key_down F5) repeats as the desktop's:
        // the server makes the repeats itself, with no request of the injector before them.
        {press(InputKey::F5), InputSource::Application, {}},
        {press(InputKey::F5), desktop, {}},
        {release(InputKey::F5), InputSource::Application, {}},
        {press(InputKey::F5), desktop, {HotkeyEvent::Play}},
        // Other keys held meanwhile change nothing for it.
        {press(InputKey::F6), desktop, {HotkeyEvent::Pause}},
        {release(InputKey::F5), desktop, {}},
        {press(InputKey::F6), desktop, {}},
        {press(InputKey::F5), desktop, {HotkeyEvent::Play}},
    };
    for (std::size_t index = 0; index < std::size(steps); ++index) {
        callback.on_input(steps[index].event, steps[index].source, 0);
        EXPECT_EQ(drain(*hotkeys), steps[index].fired) << "step " << index;
    }
}

TEST_F(CallbackFixture, InputTheApplicationInjectedNeverFiresAHotKeyButIsRecorded) {
    shared->is_recording = true;
    callback.on_input(press(InputKey::F5), InputSource::Application, 0);
    callback.on_input(press(InputKey::F9), InputSource::Application, 0);
    EXPECT_TRUE(drain(*hotkeys).empty());
    EXPECT_EQ(queued(), 2u);
}

TEST_F(CallbackFixture, EventsAreQueuedOnlyWhileRecordingAndNotPaused) {
    const InputEvent motion = input_event::Motion{1, 2};
    callback.on_input(motion, InputSource::Desktop, 0);
    EXPECT_EQ(queued(), 0u);
    shared->is_recording = true;
    callback.on_input(motion, InputSource::Desktop, 0);
    callback.on_input(press(InputKey::F5), InputSource::Desktop, 0);  // the play key is recorded
    EXPECT_EQ(queued(), 2u);
    EXPECT_EQ(drain(*hotkeys).size(), 1u);
    shared->is_paused = true;
    callback.on_input(motion, InputSource::Desktop, 0);
    EXPECT_EQ(queued(), 0u);
}

TEST_F(CallbackFixture, EachEventCarriesTheInstantItArrivedAndTheServersTime) {
    shared->is_recording = true;
    const auto before = MonotonicClock::now();
    callback.on_input(input_event::Motion{1, 2}, InputSource::Desktop, 4'000'000'123);
    const auto after = MonotonicClock::now();
    auto event = queue->try_pop();
    ASSERT_TRUE(event);
    EXPECT_GE(event->instant, before);
    EXPECT_LE(event->instant, after);
    EXPECT_EQ(event->server_time, 4'000'000'123u);
}

struct ConsumerFixture : ::testing::Test {
    std::shared_ptr<RecorderShared> shared = std::make_shared<RecorderShared>();
    std::shared_ptr<RecordingBuffer> buffer = std::make_shared<RecordingBuffer>();
    RecordingConsumer consumer{shared, buffer};
    MonotonicClock::time_point start = MonotonicClock::now();

    ConsumerFixture() {
        buffer->start_time = start;
        shared->is_recording = true;
    }
    ~ConsumerFixture() override { EXPECT_EQ(buffer->forwarded.load(), 0u); }
    // An event that arrived `offset` after the start, stamped `server_time` by the server.
    void handle_at(std::chrono::microseconds offset, InputEvent event, ServerTime server_time = 0) {
        consumer.handle(RawEvent{event, start + offset, 0, server_time});
    }
    std::vector<std::uint64_t> stored_times() {
        std::vector<std::uint64_t> times;
        for (const auto& event : buffer->events) times.push_back(event.time_ms);
        return times;
    }
};

// The first event is placed by its arrival, whole milliseconds after the start; every
// later one by the server's gaps, whenever the listener got it.
TEST_F(ConsumerFixture, TimesAfterTheFirstEventFollowTheServersGaps) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::chrono::microseconds, ServerTime>> arrivals;
        std::vector<std::uint64_t> times;
    };
    const Case cases[] = {
        {"late arrivals keep the server's gaps",
         {{1'999us, 5000}, {900ms, 5010}, {901ms, 5150}, {902ms, 5151}},
         {1, 11, 151, 152}},
        {"the server's clock wraps",
         {{40ms, 4'294'967'290u}, {41ms, 4}, {42ms, 1004}},
         {40, 50, 1050}},
        {"a step back counts as none", {{0us, 700}, {1ms, 690}, {2ms, 705}}, {0, 0, 5}},
    };
    for (const Case& c : cases) {
        // A new recording for each case: its first event is placed afresh.
        start += std::chrono::hours(1);
        buffer->start_time = start;
        buffer->events.clear();
        for (const auto& [offset, server_time] : c.arrivals) {
            handle_at(offset, press(InputKey::KeyA), server_time);
        }
        EXPECT_EQ(stored_times(), c.times) << c.what;
    }
    handle_at(-5ms, press(InputKey::KeyA), 9000);  // from before this recording: dropped
    EXPECT_EQ(buffer->events.size(), 3u);
    buffer->start_time.reset();
    handle_at(10s, press(InputKey::KeyA));
    EXPECT_EQ(buffer->events.back().time_ms, 0u);
}

TEST_F(ConsumerFixture, MovesAreThinnedToTheIntervalKeysAndButtonsNever) {
    shared->mouse_move_interval = 100;
    for (int i = 0; i < 50; ++i) {
        // Arriving all at once, as from a listener that was held up: the server's times
        // decide which moves are far enough apart.
        const auto server_time = static_cast<ServerTime>(10 * i);
        handle_at(1us, input_event::Motion{double(i), 0}, server_time);
        handle_at(1us, input_event::ButtonPress{InputButton::left()}, server_time);
    }
    std::vector<std::uint64_t> move_times;
    std::size_t buttons = 0;
    for (const auto& event : buffer->events) {
        if (std::holds_alternative<input_event::Motion>(event.event)) {
            move_times.push_back(event.time_ms);
        } else {
            ++buttons;
        }
    }
    EXPECT_EQ(move_times, (std::vector<std::uint64_t>{0, 100, 200, 300, 400}));
    EXPECT_EQ(buttons, 50u);
}

TEST_F(ConsumerFixture, IntervalZeroKeepsEveryMoveUntilTheStop) {
    for (int i = 0; i < 5; ++i) handle_at(1us * i, input_event::Motion{1, 1});
    EXPECT_EQ(buffer->events.size(), 5u);
    // The consumer may get to events after the stop; only their arrival decides.
    buffer->stop_time = start + 10ms;
    shared->is_recording = false;
    handle_at(10ms, input_event::Motion{2, 2});
    handle_at(10ms + 1us, input_event::Motion{3, 3});
    EXPECT_EQ(buffer->events.size(), 6u);
    EXPECT_EQ(buffer->handled.load(), 7u);
}

TEST_F(ConsumerFixture, The50001stEventIsNotStored) {
    for (std::size_t i = 0; i < max_recorded_events + 10; ++i)
        handle_at(1us, press(InputKey::KeyB));
    EXPECT_EQ(buffer->events.size(), 50'000u);
}

// The whole recorder over a listener the test drives.
struct RecorderFixture : ::testing::Test {
    std::pair<std::unique_ptr<Recorder>, ChannelPtr<HotkeyEvent>> created = Recorder::create();
    Recorder& recorder = *created.first;
    std::shared_ptr<FakeListener> listener = std::make_shared<FakeListener>();

    ~RecorderFixture() override { listener->stop(); }

    void wait_listening() {
        // The limit only bounds a hang: the listening thread may start late under load.
        for (int i = 0; i < 30000 && !recorder.is_listening(); ++i)
            std::this_thread::sleep_for(2ms);
        ASSERT_TRUE(recorder.is_listening());
    }
};

TEST_F(RecorderFixture, RecordsBetweenStartAndStopAndStopRepeats) {
    recorder.start_listener(listener);
    recorder.start_listener(std::make_shared<FakeListener>());  // a second start does nothing
    wait_listening();
    listener->deliver(press(InputKey::KeyQ));  // before the recording
    recorder.start();
    EXPECT_TRUE(recorder.shared().is_recording.load());
    listener->deliver(press(InputKey::KeyQ));
    listener->deliver(input_event::KeyRelease{{InputKey::KeyQ, 0}});
    listener->deliver(input_event::Wheel{0, -1});
    listener->deliver(press(InputKey::F8));
    const auto steps = recorder.stop();
    EXPECT_FALSE(recorder.shared().is_recording.load());
    ASSERT_EQ(steps.size(), 4u);
    EXPECT_EQ(std::get<KeyDown>(steps[0]).vk, 81u);
    EXPECT_EQ(std::get<KeyUp>(steps[1]).vk, 81u);
    EXPECT_EQ(std::get<Scroll>(steps[2]), (Scroll{std::get<Scroll>(steps[2]).delay, 0, 0, 0, -1}));
    EXPECT_EQ(std::get<KeyDown>(steps[3]).vk, 119u);

    listener->deliver(press(InputKey::KeyW));  // after the stop: not recorded
    EXPECT_EQ(recorder.stop(), steps);
}

TEST_F(RecorderFixture, StartWhileRecordingKeepsTheBufferAndPauseSkipsEvents) {
    recorder.start_listener(listener);
    wait_listening();
    recorder.start();
    listener->deliver(press(InputKey::KeyA), 1000);
    recorder.start();
    recorder.shared().is_paused = true;
    listener->deliver(press(InputKey::KeyB), 1010);
    recorder.shared().is_paused = false;
    listener->deliver(press(InputKey::KeyC), 1020);
    const auto steps = recorder.stop();
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_EQ(std::get<KeyDown>(steps[0]).vk, 65u);
    EXPECT_EQ(std::get<KeyDown>(steps[1]).vk, 67u);
    EXPECT_EQ(std::get<KeyDown>(steps[1]).delay, 20u);  // the clock ran on through the pause
}

std::vector<std::string> key_steps(const std::vector<MacroEvent>& steps) {
    std::vector<std::string> keys;
    for (const MacroEvent& step : steps) {
        if (const auto* down = std::get_if<KeyDown>(&step))
            keys.push_back(fmt::format("+{}", down->vk));
        if (const auto* up = std::get_if<KeyUp>(&step)) keys.push_back(fmt::format("-{}", up->vk));
    }
    return keys;
}

// The presses that start, pause, resume and stop a recording are commands to this
// application: neither they nor their releases are in the macro, so its replay never
// presses them into the application in front.
TEST_F(RecorderFixture, TheHotKeysThatStartPauseAndStopTheRecordingAreLeftOut) {
    recorder.start_listener(listener);
    wait_listening();
    listener->deliver(press(InputKey::F9));  // the page starts the recording on this press
    recorder.start();
    listener->deliver(press(InputKey::F9));  // held: its repeats are left out with it
    listener->deliver(release(InputKey::F9));
    listener->deliver(press(InputKey::KeyA));
    listener->deliver(press(InputKey::KeyA));  // a held key's repeats are input
    listener->deliver(release(InputKey::KeyA));
    listener->deliver(press(InputKey::F6));  // the dispatcher pauses on this press
    recorder.shared().is_paused = true;
    listener->deliver(release(InputKey::F6));
    listener->deliver(press(InputKey::F6));  // and resumes on this one
    recorder.shared().is_paused = false;
    listener->deliver(release(InputKey::F6));
    // The play key does nothing during a recording, and this application's own F9 fires
    // nothing: both are input like any other.
    listener->deliver(press(InputKey::F5));
    listener->deliver(release(InputKey::F5));
    listener->deliver(press(InputKey::F9), 0, InputSource::Application);
    listener->deliver(release(InputKey::F9), 0, InputSource::Application);
    listener->deliver(release(InputKey::ShiftLeft));  // held before the start: kept
    listener->deliver(press(InputKey::F9));           // the page stops the recording on this
    listener->deliver(release(InputKey::F9));
    EXPECT_EQ(
        key_steps(recorder.stop()),
        (std::vector<std::string>{"+65", "+65", "-65", "+116", "-116", "+120", "-120", "-160"}));
    listener->deliver(press(InputKey::F6));  // after the recording: the pause key is input
    recorder.start();
    listener->deliver(release(InputKey::F6));
    EXPECT_EQ(key_steps(recorder.stop()), (std::vector<std::string>{"-117"}));
}

TEST(RecorderWithoutListenerTest, FailedListenerGivesEmptyRecordings) {
    auto [recorder, hotkeys] = Recorder::create();
    auto listener = std::make_shared<FakeListener>();
    listener->fail = true;
    recorder->start_listener(listener);
    recorder->start();
    EXPECT_TRUE(recorder->stop().empty());
    EXPECT_FALSE(recorder->is_listening());
    EXPECT_FALSE(hotkeys->try_receive());
}

}  // namespace
}  // namespace dovrenik
