/*
 * Plays stored macros through the playback commands and checks what is injected, which events are
 * sent and how the run flags change. Each test saves a macro in a temporary configuration, starts
 * it by its id, and waits, because the playback goes on after play_macro has answered. Injected
 * input lands in a fake factory and sent events in a fake app handle, so both can be compared as
 * lists. The pause, resume and stop commands reach a running playback through the flags of the
 * player.
 */
#include "commands/playback_commands.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <thread>

#include "../engine/input_fakes.hpp"
#include "command_test_support.hpp"
#include "storage/macro_store.hpp"

namespace dovrenik {
namespace {

using namespace testing_support;
using namespace testing_input;
using namespace macro_event;

// The context is built from state, app and pool, so these have to be declared before it; state in
// turn refers into created.
struct PlaybackCommandsFixture : ::testing::Test {
    TemporaryConfig config;
    AppStateAndReceiver created = AppState::create(AppSettings{});
    AppState& state = *created.state;
    FakeAppHandle app;
    TaskPool pool{2};
    CommandContext context{state, app, pool};
    CommandArguments none;
    std::shared_ptr<FakeInjectorFactory> injectors = std::make_shared<FakeInjectorFactory>();

    // Set before a test body can start a playback, so that the steps go to the fake and not to the
    // real desktop.
    PlaybackCommandsFixture() { state.player.set_injector_factory(injectors); }

    // Saves a macro named demo and returns the id that play_macro loads it by. A failed save is
    // noted with EXPECT, since ASSERT cannot be used in a function that returns a value.
    std::string store(std::vector<MacroEvent> events, std::optional<CoordOrigin> origin = {}) {
        MacroData macro = MacroData::create("demo");
        macro.events = std::move(events);
        macro.coord_origin = origin;
        EXPECT_TRUE(MacroStore::save(macro).ok());
        return macro.id;
    }
    // The names of the events sent so far, each once, in the order of their first sending.
    std::vector<std::string> event_names_sent() {
        std::vector<std::string> names;
        for (const auto& event : app.events()) {
            if (std::find(names.begin(), names.end(), event.name) == names.end())
                names.push_back(event.name);
        }
        return names;
    }
    // Polls for at least four seconds (2000 times 2 ms) before giving up. It accepts a stop event
    // from any earlier playback of the same test, so it can wait for the first one only.
    bool wait_for_stopped() {
        for (int i = 0; i < 2000; ++i) {
            for (const auto& event : app.events()) {
                if (event.name == "playback_stopped") return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }
};

TEST_F(PlaybackCommandsFixture, PlaysTheStoredMacroWithProgressAndEnd) {
    const std::string id = store({MouseMove{0, 10, 20}, KeyDown{0, 65}, KeyUp{0, 65}});
    EXPECT_EQ(playback_commands::play_macro(context, id, 0.0, 2, nullptr).value(), "null");
    ASSERT_TRUE(wait_for_stopped());
    const auto events = app.events();
    // Three steps played twice give six progress events, followed by run_ended and
    // playback_stopped, which makes eight. The step index starts again with each round, so the
    // sixth event carries index 2 and not 5.
    ASSERT_EQ(events.size(), 8u);
    EXPECT_EQ(events[0], (RecordedEvent{"playback_progress", R"({"step_index":0,"total":3})"}));
    EXPECT_EQ(events[5], (RecordedEvent{"playback_progress", R"({"step_index":2,"total":3})"}));
    // How it ended, right before the stop event that names it.
    EXPECT_EQ(events[6], (RecordedEvent{"run_ended", R"({"target_type":"macro","status":"ok"})"}));
    EXPECT_EQ(events[7], (RecordedEvent{"playback_stopped", R"("demo")"}));
    EXPECT_EQ(injectors->sent().size(), 6u);
    EXPECT_EQ(playback_commands::is_playing(context, none).value(), "false");
}

TEST_F(PlaybackCommandsFixture, MovedWindowShiftsPointerPositionsOnly) {
    const std::string id =
        store({MouseMove{0, 110, 60}, Scroll{0, 5, 5, 0, 1}}, CoordOrigin{100, 50});
    EXPECT_TRUE(playback_commands::play_macro(context, id, 1.0, 1, [] {
                    return CoordOrigin{300, 20};
                }).ok());
    ASSERT_TRUE(wait_for_stopped());
    // The window moved from 100,50 to 300,20, an offset of +200 and -30, so 110,60 is played at
    // 310,30.
    EXPECT_EQ(injectors->sent().front(), "move 310,30");
    // The stored file is unchanged.
    EXPECT_EQ(std::get<MouseMove>(MacroStore::load(id)->events[0]), (MouseMove{0, 110, 60}));

    std::vector<MacroEvent> steps{MouseMove{0, 1, 2}, Scroll{0, 3, 4, 0, 0}, KeyDown{0, 65}};
    playback_commands::shift_positions(steps, {100, 50}, {300, 20});
    // The scroll is moved by the same offset with its amounts kept, and the key step has no
    // position to move.
    EXPECT_EQ(steps, (std::vector<MacroEvent>{MouseMove{0, 201, -28}, Scroll{0, 203, -26, 0, 0},
                                              KeyDown{0, 65}}));
    // The offset between these two origins is 4294967295, more than 32 bits with a sign can hold.
    // The sum has to be formed in a wider type and then held at the limits, or the position would
    // wrap round to the other side.
    constexpr std::int32_t top = std::numeric_limits<std::int32_t>::max();
    constexpr std::int32_t bottom = std::numeric_limits<std::int32_t>::min();
    std::vector<MacroEvent> edge{MouseMove{0, top - 1, bottom + 1}};
    playback_commands::shift_positions(edge, {bottom, top}, {top, bottom});
    EXPECT_EQ(edge, (std::vector<MacroEvent>{MouseMove{0, top, bottom}}));
}

TEST_F(PlaybackCommandsFixture, UnmovedWindowOrNoOriginKeepsPositions) {
    const std::string id = store({MouseMove{0, 110, 60}}, CoordOrigin{100, 50});
    EXPECT_TRUE(playback_commands::play_macro(context, id, 1.0, 1, [] {
                    return CoordOrigin{100, 50};
                }).ok());
    ASSERT_TRUE(wait_for_stopped());
    // An origin that cannot be found leaves the positions as recorded; the playback is not
    // refused.
    EXPECT_TRUE(playback_commands::play_macro(context, id, 1.0, 1, [] {
                    return std::optional<CoordOrigin>{};
                }).ok());
    // The stop event of the first playback is already in the list, so the second one is awaited by
    // its injected move.
    for (int i = 0; i < 1000 && injectors->sent().size() < 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(injectors->sent(), (std::vector<std::string>{"move 110,60", "move 110,60"}));
}

TEST_F(PlaybackCommandsFixture, UnknownMacroIsAnsweredWithTheStoresMessage) {
    auto answer = playback_commands::play_macro(context, "00000000-0000-4000-8000-000000000000",
                                                1.0, 1, nullptr);
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error().message,
              "マクロファイルの読み込みに失敗: 00000000-0000-4000-8000-000000000000");
    // The macro is loaded before the player starts, so a failed load leaves the player idle.
    EXPECT_FALSE(state.player.flags().is_running.load());
}

TEST_F(PlaybackCommandsFixture, FlagsCommands) {
    RunFlags& flags = state.player.flags();
    EXPECT_TRUE(playback_commands::pause_playback(context, none).ok());
    EXPECT_FALSE(flags.paused.load());  // nothing plays
    // Set by hand because the pause command leaves the flag alone while idle. Resume and stop
    // clear it even then.
    flags.paused = true;
    EXPECT_TRUE(playback_commands::resume_playback(context, none).ok());
    EXPECT_FALSE(flags.paused.load());
    flags.paused = true;
    EXPECT_TRUE(playback_commands::stop_playback(context, none).ok());
    EXPECT_FALSE(flags.paused.load());
    EXPECT_TRUE(flags.stop.load());

    // A stop while paused ends the playback, followed by playback_stopped.
    const std::string id = store({KeyDown{0, 65}, KeyUp{60'000, 65}});
    // The stop flag is still set from the call above, and the new run must not be ended by it.
    EXPECT_TRUE(playback_commands::play_macro(context, id, 1.0, 0, nullptr).ok());
    // Waits until the key is down, so that the stop meets a held key and not a run that has yet to
    // inject anything.
    for (int i = 0; i < 1000 && injectors->sent().empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(playback_commands::is_playing(context, none).value(), "true");
    EXPECT_TRUE(playback_commands::pause_playback(context, none).ok());
    EXPECT_TRUE(flags.paused.load());
    EXPECT_TRUE(playback_commands::resume_playback(context, none).ok());
    EXPECT_TRUE(playback_commands::pause_playback(context, none).ok());
    EXPECT_TRUE(playback_commands::stop_playback(context, none).ok());
    ASSERT_TRUE(wait_for_stopped());
    // The recorded release lies behind a delay of 60'000 and is not reached, so this release comes
    // from the stop itself. Without it the key would stay held on the desktop.
    EXPECT_EQ(injectors->sent(), (std::vector<std::string>{"key+ 38", "key- 38"}));
    // A pause or resume tells nobody: the windows that show one keep it themselves.
    EXPECT_EQ(event_names_sent(),
              (std::vector<std::string>{"playback_progress", "run_ended", "playback_stopped"}));
    // The run_ended event follows the first progress event directly, as the second step never
    // began.
    EXPECT_EQ(app.events()[1],
              (RecordedEvent{"run_ended", R"({"target_type":"macro","status":"stopped"})"}));
}

}  // namespace
}  // namespace dovrenik
