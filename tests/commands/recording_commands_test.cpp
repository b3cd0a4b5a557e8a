/*
 * Checks how a recording is stopped, parked, saved and dropped, and how the position of a window
 * is read from tool output. The tests write raw events straight into the buffer of the recorder,
 * so no real input is needed. stop_recording_pending turns that buffer into macro steps and parks
 * them in the shared state; save_recording takes the parked steps first and falls back to the
 * buffer when there are none. A successful save empties the parking place, and a cancel does so
 * without saving.
 */
#include "commands/recording_commands.hpp"

#include <gtest/gtest.h>

#include "command_test_support.hpp"
#include "platform/system/desktop_tools.hpp"
#include "storage/macro_store.hpp"
#include "storage/schema_json.hpp"

namespace dovrenik {
namespace {

using namespace testing_support;
using namespace macro_event;

struct RecordingFixture : ::testing::Test {
    TemporaryConfig config;
    AppStateAndReceiver created = AppState::create(AppSettings{});
    AppState& state = *created.state;
    FakeAppHandle app;
    TaskPool pool{2};
    CommandContext context{state, app, pool};
    CommandArguments none;

    // A recording as the listener would have filled it.
    void record(std::vector<InputEvent> events) {
        // The recorder is started first and the buffer is fetched afterwards, so the events go to
        // the buffer of this recording. The mutex is held while they are added because a listener
        // would write to the same list.
        state.recorder->start();
        auto& buffer = *state.recorder->buffer();
        std::lock_guard lock(buffer.events_mutex);
        std::uint64_t time = 0;
        // The time is raised before it is stored, so the events are stamped 10, 20, 30 and so on.
        for (auto& event : events) buffer.events.push_back(RawEvent{event, {}, time += 10});
    }
    // Returns a copy, so a test can compare it without holding the lock. No value means nothing is
    // parked, which differs from a parked empty list.
    std::optional<std::vector<MacroEvent>> pending() { return state.pending_recording.copy(); }
};

const std::vector<InputEvent> two_keys{input_event::KeyPress{{InputKey::KeyA, 0}},
                                       input_event::KeyRelease{{InputKey::KeyA, 0}}};
// A step stores the time since the one before it: stamps 10 and 20 become delays of 10 and 10, the
// first counted from zero.
const std::vector<MacroEvent> two_steps{KeyDown{10, 65}, KeyUp{10, 65}};

TEST_F(RecordingFixture, StopPendingParksTheStepsAndTwiceParksThemAgain) {
    EXPECT_EQ(recording_commands::start_recording(context, none).value(), "null");
    EXPECT_EQ(recording_commands::is_recording(context, none).value(), "true");
    record(two_keys);
    EXPECT_EQ(recording_commands::stop_recording_pending(context, none).value(), "null");
    EXPECT_EQ(recording_commands::is_recording(context, none).value(), "false");
    EXPECT_EQ(pending(), two_steps);
    *state.pending_recording.lock() = std::vector<MacroEvent>{};
    // The parked list was just replaced by an empty one, so the steps can only come from the
    // recorder again. Stopping therefore leaves its buffer filled.
    EXPECT_TRUE(recording_commands::stop_recording_pending(context, none).ok());
    EXPECT_EQ(pending(), two_steps);
}

TEST_F(RecordingFixture, StopRecordingSavesTheParkedStepsOrStopsTheRecorder) {
    record(two_keys);
    EXPECT_TRUE(recording_commands::stop_recording_pending(context, none).ok());
    auto answer = recording_commands::save_recording(context, "", nullptr);
    ASSERT_TRUE(answer.ok()) << answer.error().message;
    auto saved = read_macro_data(answer.value());
    ASSERT_TRUE(saved.ok());
    EXPECT_EQ(saved->events, two_steps);
    EXPECT_EQ(saved->name, "");
    EXPECT_FALSE(saved->coord_origin);
    EXPECT_FALSE(pending().has_value());
    // The answer and the stored file hold the same macro, so a caller can use the answer without
    // loading it again.
    EXPECT_EQ(MacroStore::load(saved->id).value(), saved.value());

    // Nothing parked: the recorder's own buffer, converted again.
    record({input_event::Motion{5.5, 6.5}});
    auto direct =
        read_macro_data(recording_commands::save_recording(context, "direct", nullptr).value());
    // The fractions of the pointer position are dropped: 5.5 and 6.5 become 5 and 6. This save
    // also stops the recorder, which was still running.
    EXPECT_EQ(direct->events, (std::vector<MacroEvent>{MouseMove{10, 5, 6}}));
    EXPECT_FALSE(state.recorder->shared().is_recording.load());
}

TEST_F(RecordingFixture, RelativeModeStoresTheWindowOriginBesideUnchangedPositions) {
    state.settings.lock()->use_relative_coords = true;
    record({input_event::Motion{200, 100}});
    auto answer = recording_commands::save_recording(context, "rel", [] {
        return CoordOrigin{120, 45};
    });
    auto saved = read_macro_data(answer.value());
    EXPECT_EQ(saved->coord_origin, (CoordOrigin{120, 45}));
    // The position stays 200,100 and is not made relative to 120,45. The origin is stored beside
    // it, which leaves the shifting to playback.
    EXPECT_EQ(saved->events, (std::vector<MacroEvent>{MouseMove{10, 200, 100}}));

    // An origin that cannot be found does not fail the save; the macro is stored without one.
    auto unknown = read_macro_data(recording_commands::save_recording(context, "x", [] {
                                       return std::optional<CoordOrigin>{};
                                   }).value());
    EXPECT_FALSE(unknown->coord_origin);

    state.settings.lock()->use_relative_coords = false;
    bool asked = false;
    const auto answer_off = recording_commands::save_recording(context, "off", [&] {
        asked = true;
        return CoordOrigin{1, 1};
    });
    EXPECT_TRUE(answer_off.ok());
    // With the setting off the window is not even looked up, so the save does not depend on a
    // desktop tool.
    EXPECT_FALSE(asked);
}

TEST_F(RecordingFixture, FailedSaveKeepsTheStepsParkedForARetry) {
    record(two_keys);
    EXPECT_TRUE(recording_commands::stop_recording_pending(context, none).ok());
    // From here on saves fail. The steps may be given up only after the file is written, or the
    // recording would be lost with the failed save.
    config.break_writes();
    auto failed = recording_commands::save_recording(context, "first try", nullptr);
    ASSERT_FALSE(failed.ok());
    EXPECT_FALSE(failed.error().message.empty());
    EXPECT_EQ(pending(), two_steps);

    config.restore_writes();
    // The name belongs to the save and not to the parked steps, so a retry can choose another.
    auto retried = recording_commands::save_recording(context, "second try", nullptr);
    ASSERT_TRUE(retried.ok()) << retried.error().message;
    EXPECT_EQ(read_macro_data(retried.value())->events, two_steps);
    EXPECT_FALSE(pending().has_value());
}

TEST_F(RecordingFixture, CancelDropsEverythingAndTellsThePage) {
    record(two_keys);
    EXPECT_TRUE(recording_commands::stop_recording_pending(context, none).ok());
    EXPECT_EQ(recording_commands::cancel_recording(context, none).value(), "null");
    EXPECT_FALSE(pending().has_value());
    EXPECT_EQ(app.events(), (std::vector<RecordedEvent>{{"recording_cancelled", "null"}}));
    // Also when nothing records.
    EXPECT_TRUE(recording_commands::cancel_recording(context, none).ok());
    // Each cancel sends its event, so two calls leave two, even though the second had nothing to
    // drop.
    EXPECT_EQ(app.events().size(), 2u);
}

TEST_F(RecordingFixture, PauseAndResumeOnlyWriteTheFlag) {
    EXPECT_EQ(recording_commands::pause_recording(context, none).value(), "null");
    // The flag is written although nothing records, and start_recording clears it, so an earlier
    // pause does not carry over into a new recording.
    EXPECT_EQ(recording_commands::is_recording_paused(context, none).value(), "true");
    EXPECT_EQ(recording_commands::is_recording(context, none).value(), "false");
    EXPECT_TRUE(recording_commands::start_recording(context, none).ok());
    EXPECT_EQ(recording_commands::is_recording_paused(context, none).value(), "false");
    EXPECT_TRUE(recording_commands::pause_recording(context, none).ok());
    EXPECT_TRUE(recording_commands::resume_recording(context, none).ok());
    EXPECT_EQ(recording_commands::is_recording_paused(context, none).value(), "false");
    EXPECT_TRUE(recording_commands::stop_recording_pending(context, none).ok());
    EXPECT_TRUE(app.events().empty());
}

TEST(ForegroundWindowTest, OriginFromTheToolsOutput) {
    struct Case {
        std::string output;
        std::optional<CoordOrigin> expected;
    };
    // The keys must stand at the very start of a line and the value must be a whole 32-bit
    // integer; a carriage return at the end is allowed. The last line of a key counts, even a bad
    // one: X=10 followed by X=oops gives no origin. Unlike the pointer position, a missing or bad
    // value yields nothing instead of 0, since 0 would pass for a real window corner.
    const Case cases[] = {
        {"WINDOW=1\nX=120\nY=45\nWIDTH=3\n", CoordOrigin{120, 45}},
        {"X=-1280\r\nY=+0\r\n", CoordOrigin{-1280, 0}},
        {"X=10\nX=oops\nY=5\n", std::nullopt},
        {"X=10\nY=5\nX=7", CoordOrigin{7, 5}},
        {"X=\nY=5\n", std::nullopt},
        {"X=+-5\nY=5\n", std::nullopt},
        {"X=2147483647\nY=-2147483648\n", CoordOrigin{2147483647, -2147483648}},
        {"X=2147483648\nY=1\n", std::nullopt},
        {"X= 1\nY=1\n", std::nullopt},
        {" X=1\nY=1\n", std::nullopt},
        {"Y=1\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_window_origin(c.output), c.expected) << c.output;
}

}  // namespace
}  // namespace dovrenik
