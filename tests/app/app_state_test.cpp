/*
 * Checks how the application state is built, first from settings passed in and then from a
 * settings file in a temporary configuration. Hot-key names and the mouse interval are converted
 * for the recorder, while the settings record itself stays as it was given. A missing or
 * unreadable file gives the default settings.
 */
#include "service/app_state.hpp"

#include <gtest/gtest.h>

#include "../commands/command_test_support.hpp"

namespace dovrenik {
namespace {

using testing_support::TemporaryConfig;

TEST(AppStateCreate, TurnsKnownHotKeyNamesIntoCodesAndKeepsTheRecordAsGiven) {
    AppSettings settings;
    settings.record_hotkey = "f8";     // case is ignored
    settings.play_hotkey = "no such";  // unknown: the built-in F5 stays
    settings.pause_hotkey = "Escape";
    settings.mouse_move_interval_ms = 5'000'000'000;
    auto created = AppState::create(settings);
    ASSERT_TRUE(created.state);
    ASSERT_TRUE(created.hotkey_receiver);
    auto& shared = created.state->recorder->shared();
    // These are virtual-key codes: 119 is F8, 116 is F5 and 27 is Escape.
    EXPECT_EQ(shared.record_hotkey_vk, 119u);
    EXPECT_EQ(shared.play_hotkey_vk, 116u);
    EXPECT_EQ(shared.pause_hotkey_vk, 27u);
    // 5,000,000,000 does not fit in 32 bits; the recorder gets the largest 32-bit value instead of
    // a wrapped one.
    EXPECT_EQ(shared.mouse_move_interval, 4'294'967'295u);
    // The unknown key name and the oversized interval are still in the record, so converting them
    // does not rewrite the settings.
    EXPECT_EQ(created.state->settings.copy(), settings);
    EXPECT_FALSE(created.state->pending_recording.copy().has_value());
    EXPECT_FALSE(shared.is_recording);
    EXPECT_FALSE(created.state->player.flags().is_running);
    EXPECT_FALSE(created.state->script_runner.flags().is_running);
    EXPECT_TRUE(created.state->scheduler.list().empty());
    // The receiver is the other end of the recorder's hot-key channel.
    created.state->recorder->hotkey_sender()->send(HotkeyEvent::Play);
    EXPECT_EQ(created.hotkey_receiver->try_receive(), HotkeyEvent::Play);
}

TEST(LoadAppState, ReadsSettingsJsonAndFallsBackToDefaults) {
    TemporaryConfig config;
    {
        auto fresh = load_app_state();  // no file at all
        EXPECT_EQ(fresh.state->settings.copy(), AppSettings{});
        EXPECT_EQ(fresh.state->recorder->shared().record_hotkey_vk, 120u);
        EXPECT_FALSE(std::filesystem::exists(config.settings_file()));  // nothing written
    }
    config.write_settings_file(
        R"({"record_hotkey":"f9","play_hotkey":"F2","mouse_move_interval_ms":25})");
    {
        auto loaded = load_app_state();
        EXPECT_EQ(loaded.state->settings.copy().record_hotkey, "f9");
        // 120 is also the code the defaults gave above, so the play key and the interval are what
        // show the file reached the recorder.
        EXPECT_EQ(loaded.state->recorder->shared().record_hotkey_vk, 120u);
        EXPECT_EQ(loaded.state->recorder->shared().play_hotkey_vk, 113u);
        EXPECT_EQ(loaded.state->recorder->shared().mouse_move_interval, 25u);
    }
    config.write_settings_file("{ not json");
    {
        auto broken = load_app_state();
        EXPECT_EQ(broken.state->settings.copy(), AppSettings{});
    }
}

}  // namespace
}  // namespace dovrenik
