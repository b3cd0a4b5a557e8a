#include "engine/recording/recorder.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "../input_fakes.hpp"
#include "engine/recording/recorder_callback.hpp"
#include "engine/recording/recording_consumer.hpp"

namespace dovrenik {
namespace {

using namespace testing_input;
using namespace macro_event;

input_event::KeyPress press(InputKey key) { return {{key, 0}}; }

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
        {input_event::KeyRelease{{InputKey::F9, 0}}, {}},  // releases never fire
        {press(InputKey::Comma), {}},                      // code 0 never matches
        {press(InputKey::Unidentified), {}},
    };
    for (const Case& c : cases) {
        callback.on_input(c.event, InputSource::Desktop);
        EXPECT_EQ(drain(*hotkeys), c.expected) << c.event.index();
    }
}

TEST_F(CallbackFixture, SharedCodeFiresOnlyTheFirstOfRecordPlayPause) {
    shared->play_hotkey_vk = 120;
    shared->pause_hotkey_vk = 120;
    callback.on_input(press(InputKey::F9), InputSource::Desktop);
    EXPECT_EQ(drain(*hotkeys), std::vector<HotkeyEvent>{HotkeyEvent::Record});
    shared->record_hotkey_vk = 0;  // a zero code matches no key
    callback.on_input(press(InputKey::F9), InputSource::Desktop);
    EXPECT_EQ(drain(*hotkeys), std::vector<HotkeyEvent>{HotkeyEvent::Play});
}

TEST_F(CallbackFixture, InputTheApplicationInjectedNeverFiresAHotKeyButIsRecorded) {
    shared->is_recording = true;
    callback.on_input(press(InputKey::F5), InputSource::Application);
    callback.on_input(press(InputKey::F9), InputSource::Application);
    EXPECT_TRUE(drain(*hotkeys).empty());
    EXPECT_EQ(queued(), 2u);
}

TEST_F(CallbackFixture, EventsAreQueuedOnlyWhileRecordingAndNotPaused) {
    const InputEvent motion = input_event::Motion{1, 2};
    callback.on_input(motion, InputSource::Desktop);
    EXPECT_EQ(queued(), 0u);
    shared->is_recording = true;
    callback.on_input(motion, InputSource::Desktop);
    callback.on_input(press(InputKey::F9), InputSource::Desktop);  // a hot key is recorded too
    EXPECT_EQ(queued(), 2u);
    EXPECT_EQ(drain(*hotkeys).size(), 1u);
    shared->is_paused = true;
    callback.on_input(motion, InputSource::Desktop);
    EXPECT_EQ(queued(), 0u);
}

TEST_F(CallbackFixture, EachEventCarriesTheInstantItArrived) {
    shared->is_recording = true;
    const auto before = MonotonicClock::now();
    callback.on_input(input_event::Motion{1, 2}, InputSource::Desktop);
    const auto after = MonotonicClock::now();
    auto event = queue->try_pop();
    ASSERT_TRUE(event);
    EXPECT_GE(event->instant, before);
    EXPECT_LE(event->instant, after);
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
    void handle_at(std::chrono::microseconds offset, InputEvent event) {
        consumer.handle(RawEvent{event, start + offset, 0});
    }
    std::vector<std::uint64_t> stored_times() {
        std::vector<std::uint64_t> times;
        for (const auto& event : buffer->events) times.push_back(event.time_ms);
        return times;
    }
};

TEST_F(ConsumerFixture, TimesAreWholeMillisecondsFromTheStartToTheEventsInstant) {
    handle_at(999us, press(InputKey::KeyA));
    handle_at(1000us, press(InputKey::KeyA));
    handle_at(1'234'567us, press(InputKey::KeyA));
    handle_at(-5ms, press(InputKey::KeyA));  // from before this recording: dropped
    EXPECT_EQ(stored_times(), (std::vector<std::uint64_t>{0, 1, 1234}));
    buffer->start_time.reset();
    handle_at(10s, press(InputKey::KeyA));
    EXPECT_EQ(buffer->events.back().time_ms, 0u);
}

TEST_F(ConsumerFixture, MovesAreThinnedToTheIntervalKeysAndButtonsNever) {
    shared->mouse_move_interval = 100;
    for (int i = 0; i < 50; ++i) {
        handle_at(std::chrono::milliseconds(10 * i), input_event::Motion{double(i), 0});
        handle_at(std::chrono::milliseconds(10 * i) + 1us,
                  input_event::ButtonPress{InputButton::left()});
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
    listener->deliver(press(InputKey::F9));
    const auto steps = recorder.stop();
    EXPECT_FALSE(recorder.shared().is_recording.load());
    ASSERT_EQ(steps.size(), 4u);
    EXPECT_EQ(std::get<KeyDown>(steps[0]).vk, 81u);
    EXPECT_EQ(std::get<KeyUp>(steps[1]).vk, 81u);
    EXPECT_EQ(std::get<Scroll>(steps[2]), (Scroll{std::get<Scroll>(steps[2]).delay, 0, 0, 0, -1}));
    EXPECT_EQ(std::get<KeyDown>(steps[3]).vk, 120u);
    EXPECT_EQ(created.second->try_receive(), HotkeyEvent::Record);

    listener->deliver(press(InputKey::KeyW));  // after the stop: not recorded
    EXPECT_EQ(recorder.stop(), steps);
}

TEST_F(RecorderFixture, StartWhileRecordingKeepsTheBufferAndPauseSkipsEvents) {
    recorder.start_listener(listener);
    wait_listening();
    recorder.start();
    listener->deliver(press(InputKey::KeyA));
    std::this_thread::sleep_for(20ms);
    recorder.start();
    recorder.shared().is_paused = true;
    listener->deliver(press(InputKey::KeyB));
    recorder.shared().is_paused = false;
    listener->deliver(press(InputKey::KeyC));
    const auto steps = recorder.stop();
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_EQ(std::get<KeyDown>(steps[0]).vk, 65u);
    EXPECT_EQ(std::get<KeyDown>(steps[1]).vk, 67u);
    EXPECT_GE(std::get<KeyDown>(steps[1]).delay, 20u);  // the clock ran on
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
