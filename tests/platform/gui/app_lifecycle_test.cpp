// The application as a desktop citizen under Xvfb and openbox: one instance per profile,
// a clean end at a terminating signal or when the main window closes (the keys and
// buttons a playback holds released, as the X server sees them, and nothing written to
// the execution log at that end), and an MCP port refused at the start that stays
// unserved.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

// Last, so that Xlib's macros cannot reach the headers above.
#include "lifecycle_support.hpp"

namespace dovrenik {
namespace {

using namespace lifecycle_test;

class AppLifecycleTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under tests/platform/x11/run-with-x";
        ASSERT_TRUE(std::filesystem::exists(app_binary));
        ASSERT_EQ(held_input(), HeldInput{}) << "a test before this one left input held";
    }
    void TearDown() override {
        // Whatever a failed test left held goes up, so the next test starts clean.
        output_of({"xdotool", "keyup", "shift", "mouseup", "1"});
    }
};

TEST_F(AppLifecycleTest, ASecondStartOnTheSameProfileRaisesTheFirstAndEndsWhileAnotherProfileRuns) {
    const Profile first_profile = scratch_profile("first");
    const Profile other_profile = scratch_profile("other");
    Child first = start_in(first_profile, {app_binary});
    auto first_windows = wait_for_windows(first.pid(), 1);
    ASSERT_EQ(first_windows.size(), 1u);

    // Another profile runs side by side; its window comes to the front over the first.
    Child other = start_in(other_profile, {app_binary});
    auto other_windows = wait_for_windows(other.pid(), 1);
    ASSERT_EQ(other_windows.size(), 1u);
    output_of({"wmctrl", "-i", "-a", other_windows[0].id});
    ASSERT_TRUE(wait_for_active(other_windows[0].id));

    Child second = start_in(first_profile, {app_binary});
    EXPECT_EQ(second.wait_for_exit(20s), std::optional<int>(0));
    EXPECT_TRUE(wait_for_active(first_windows[0].id)) << "active: " << active_window();
    EXPECT_EQ(wait_for_windows(first.pid(), 1).size(), 1u);
    EXPECT_EQ(kill(other.pid(), 0), 0) << "the other profile's app keeps running";
    EXPECT_EQ(windows_of(other.pid()).size(), 1u);

    output_of({"wmctrl", "-i", "-c", first_windows[0].id});
    output_of({"wmctrl", "-i", "-c", other_windows[0].id});
    EXPECT_EQ(first.wait_for_exit(20s), std::optional<int>(0));
    EXPECT_EQ(other.wait_for_exit(20s), std::optional<int>(0));
}

// The driver beside an app on the same profile: commands answered, no schedule fired and
// no hot key armed there, and it says so.
TEST_F(AppLifecycleTest, ADriverServingAProfileThatTheAppHoldsIsAGuestAndSaysSo) {
    const Profile profile = scratch_profile("shared");
    Child app = start_in(profile, {app_binary});
    ASSERT_EQ(wait_for_windows(app.pid(), 1).size(), 1u);

    auto arguments = profile.environment();
    arguments.insert(arguments.end(),
                     {"sh", "-c", "echo list_macros | exec \"$0\" serve", driver_binary});
    const auto guest = run_to_end(arguments);
    EXPECT_EQ(guest.status, 0);
    EXPECT_NE(guest.error_output.find("スケジューラとホットキーは起動しません"), std::string::npos)
        << guest.error_output;
    EXPECT_NE(guest.error_output.find(fmt::format("(pid {})", app.pid())), std::string::npos)
        << guest.error_output;
    app.stop();
}

struct SignalCase {
    int signal_number;
    const char* name;
};

class SignalEndTest : public AppLifecycleTest, public ::testing::WithParamInterface<SignalCase> {};

// A playback holds Shift and the left button; the signal ends the app with both up and
// status 0.
TEST_P(SignalEndTest, TheAppLetsGoOfWhatAPlaybackHoldsAndExitsWithZero) {
    const Profile profile = scratch_profile(std::string("app-") + GetParam().name);
    const int port = free_loopback_port();
    give_mcp(profile, port);
    store_holding_macro(profile.config / "dovrenik");
    Child app = start_in(profile, {app_binary});
    ASSERT_EQ(wait_for_windows(app.pid(), 1).size(), 1u);
    ASSERT_TRUE(wait_for_mcp(port));

    const std::string started = run_holding_macro(port);
    ASSERT_NE(started.find("再生を開始しました"), std::string::npos) << started;
    ASSERT_TRUE(wait_for_held({true, true}));

    kill(app.pid(), GetParam().signal_number);
    EXPECT_EQ(app.wait_for_exit(30s), std::optional<int>(0));
    EXPECT_EQ(held_input(), HeldInput{});
    EXPECT_FALSE(std::filesystem::exists(profile.config / "dovrenik" / "instance.sock"));
    EXPECT_TRUE(std::filesystem::exists(profile.config / "dovrenik" / "instance.lock"));
}

// Whether `pid` catches SIGTERM, SIGINT and SIGHUP: its own handlers are in.
bool catches_termination_signals(pid_t pid) {
    std::ifstream status(fmt::format("/proc/{}/status", pid));
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("SigCgt:", 0) != 0) continue;
        const unsigned long long caught = std::stoull(line.substr(7), nullptr, 16);
        const unsigned long long wanted =
            (1ull << (SIGTERM - 1)) | (1ull << (SIGINT - 1)) | (1ull << (SIGHUP - 1));
        return (caught & wanted) == wanted;
    }
    return false;
}

// A signal the moment the app's handlers are in, whatever the start has reached by then
// (the profile, the windows, the page, the MCP server), ends it with status 0, many times
// over. Before the handlers are in, the system's loader is still loading the libraries.
TEST_P(SignalEndTest, ASignalAsSoonAsTheHandlersAreInEndsTheStartWithZero) {
    const Profile profile = scratch_profile(std::string("early-") + GetParam().name);
    give_mcp(profile, free_loopback_port());
    for (int start = 0; start < 8; ++start) {
        Child app = start_in(profile, {app_binary});
        ASSERT_GT(app.pid(), 0);
        const auto deadline = std::chrono::steady_clock::now() + 60s;  // a bound for a hang
        while (!catches_termination_signals(app.pid()) && running(app.pid()) &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::yield();
        }
        ASSERT_TRUE(catches_termination_signals(app.pid())) << "start " << start;
        kill(app.pid(), GetParam().signal_number);
        EXPECT_EQ(app.wait_for_exit(60s), std::optional<int>(0)) << "start " << start;
        EXPECT_FALSE(std::filesystem::exists(profile.config / "dovrenik" / "instance.sock"));
    }
}

// The same for the driver, whose commands start the playback.
TEST_P(SignalEndTest, TheDriverLetsGoOfWhatAPlaybackHoldsAndExitsWithZero) {
    const Profile profile = scratch_profile(std::string("driver-") + GetParam().name);
    store_holding_macro(profile.config / "dovrenik");
    const auto output = profile.config.parent_path() / "driver.out";
    ServedDriver driver(profile, output);
    ASSERT_TRUE(driver.started());
    ASSERT_TRUE(driver.send(
        fmt::format(R"(start_playback {{"id":"{}","speed":1,"loopCount":1}})", macro_id)));
    const bool held = wait_for_held({true, true});

    const int status = driver.end_by(GetParam().signal_number);
    ASSERT_TRUE(held);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(held_input(), HeldInput{});
    EXPECT_FALSE(std::filesystem::exists(profile.config / "dovrenik" / "instance.sock"));
}

// A recording that runs at the signal is cancelled, as the page's discard does.
TEST_P(SignalEndTest, TheDriverCancelsARecordingAndExitsWithZero) {
    const Profile profile = scratch_profile(std::string("recording-") + GetParam().name);
    std::filesystem::create_directories(profile.config);
    const auto output = profile.config.parent_path() / "driver.out";
    ServedDriver driver(profile, output);
    ASSERT_TRUE(driver.started());
    ASSERT_TRUE(driver.send("start_recording"));
    ASSERT_TRUE(wait_for_text(output, "#1 OK null"));

    const int status = driver.end_by(GetParam().signal_number);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_NE(read_text(output).find("EVENT recording_cancelled null"), std::string::npos)
        << read_text(output);
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalEndTest,
                         ::testing::Values(SignalCase{SIGTERM, "TERM"}, SignalCase{SIGINT, "INT"},
                                           SignalCase{SIGHUP, "HUP"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The README's use of `serve`: its commands on its input, and the input at its end right
// away. The runs they started play to their end with their events printed (a playback of
// two passes; a script that leaves keys and a button down, which its end lets go of),
// then the driver ends with status 0, nothing held on the X server and no socket left.
struct InputEndCase {
    const char* name;
    bool script;
    HeldInput held_meanwhile;
    const char* ended_event;
};

class ServeInputEndTest : public AppLifecycleTest,
                          public ::testing::WithParamInterface<InputEndCase> {};

TEST_P(ServeInputEndTest, TheRunsItsInputStartedPlayToTheirEndAndNothingStaysHeld) {
    const InputEndCase& test_case = GetParam();
    const Profile profile = scratch_profile(std::string("input-end-") + test_case.name);
    const auto folder = profile.config / "dovrenik";
    std::string command;
    if (test_case.script) {
        auto arguments = profile.environment();
        arguments.insert(arguments.end(),
                         {driver_binary, "call", "save_script",
                          json({{"name", "held"},
                                {"content",
                                 "MOUSE_MOVE 1900 1060\nKEY_DOWN SHIFT\nKEY_DOWN CTRL\n"
                                 "MOUSE_DOWN LEFT\nWAIT 3000\nMOUSE_MOVE 640 360"}})
                              .dump()});
        const std::string saved = output_of(arguments);
        ASSERT_EQ(saved.rfind("OK ", 0), 0u) << saved;
        command = fmt::format(R"(run_script {{"id":"{}","speed":1,"loopCount":1}})",
                              json::parse(saved.substr(3))["id"].get<std::string>());
    } else {
        const auto move = [](int x, int y) {
            return json({{"type", "mouse_move"}, {"delay", 0}, {"x", x}, {"y", y}});
        };
        const json events = {move(1900, 1060),
                             {{"type", "key_down"}, {"delay", 0}, {"vk", 16}},
                             {{"type", "mouse_down"}, {"delay", 0}, {"button", "left"}},
                             {{"type", "wait"}, {"delay", 1500}},
                             {{"type", "mouse_up"}, {"delay", 0}, {"button", "left"}},
                             {{"type", "key_up"}, {"delay", 0}, {"vk", 16}},
                             move(640, 360)};
        write_file(folder / "macros" / (macro_id + ".json"),
                   json({{"version", 1},
                         {"id", macro_id},
                         {"name", "two passes"},
                         {"description", ""},
                         {"created_at", "2026-12-01T10:00:00Z"},
                         {"updated_at", "2026-12-01T10:00:00Z"},
                         {"events", events},
                         {"folder", nullptr},
                         {"coord_origin", nullptr}})
                       .dump());
        write_file(folder / "macros" / "index.json",
                   json({{"version", 1},
                         {"entries",
                          {{{"id", macro_id},
                            {"name", "two passes"},
                            {"event_count", 7},
                            {"updated_at", "2026-12-01T10:00:00Z"},
                            {"folder", nullptr}}}}})
                       .dump());
        command =
            fmt::format(R"(start_playback {{"id":"{}","speed":1.0,"loopCount":2}})", macro_id);
    }
    output_of({"xdotool", "mousemove", "10", "10"});

    const auto output = profile.config.parent_path() / "driver.out";
    ServedDriver driver(profile, output);
    ASSERT_TRUE(driver.started());
    ASSERT_TRUE(driver.send(command));
    driver.close_input();
    EXPECT_TRUE(wait_for_held(test_case.held_meanwhile)) << "the run never played";
    const auto status = driver.wait_for_end(120s);
    ASSERT_TRUE(status.has_value()) << "the driver did not end after its run";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
    EXPECT_EQ(held_input(), HeldInput{});
    EXPECT_EQ(pointer_position(), std::make_pair(640, 360)) << "the run did not play to its end";
    const std::string printed = read_text(output);
    EXPECT_NE(printed.find("#1 OK null"), std::string::npos) << printed;
    EXPECT_NE(printed.find(test_case.ended_event), std::string::npos) << printed;
    EXPECT_FALSE(std::filesystem::exists(folder / "instance.sock"));
}

INSTANTIATE_TEST_SUITE_P(
    Runs, ServeInputEndTest,
    ::testing::Values(
        InputEndCase{
            "playback", false, {true, true, false}, "EVENT playback_stopped \"two passes\""},
        InputEndCase{"script", true, {true, true, true}, "EVENT script_stopped \"held\""}),
    [](const auto& info) { return std::string(info.param.name); });

// Nothing is written at exit: a run that closing the main window or a signal ends is
// stopped, with its keys and buttons released, but leaves no execution-log entry, while
// a run that ended before is there as the page logged it. The page hears every other
// event until then, so it would log the stopped run too if it were told of its end.
struct ExitLogCase {
    const char* name;
    bool script;
    bool by_signal;
};

class ExitLogTest : public AppLifecycleTest, public ::testing::WithParamInterface<ExitLogCase> {};

TEST_P(ExitLogTest, ARunEndedByTheAppsEndLeavesNoEntry) {
    const ExitLogCase& test_case = GetParam();
    reset_profile({"macros", "scripts", "execution_log.json"});
    store_holding_macro(config_folder());
    const json short_run = driver_call("save_script", {{"name", "短い"}, {"content", "WAIT 1"}});
    ASSERT_TRUE(short_run.contains("id")) << short_run.dump();
    std::string script_id;
    if (test_case.script) {
        const json saved =
            driver_call("save_script", {{"name", "長い待ち"}, {"content", "WAIT 600000"}});
        ASSERT_TRUE(saved.contains("id")) << saved.dump();
        script_id = saved["id"].get<std::string>();
    }
    const auto logged = [] { return driver_call("list_log_entries", {{"limit", 10}}); };

    {
        AppUnderTest app;
        ASSERT_TRUE(app.start());
        const json once = {{"id", short_run["id"]}, {"speed", 1}, {"loopCount", 1}};
        ASSERT_EQ(app.driver().invoke("run_script", once), json({{"ok", nullptr}}));
        const auto one_entry = [&] {
            const json entries = logged();
            return entries.is_array() && entries.size() == 1;
        };
        const auto deadline = std::chrono::steady_clock::now() + 60s;  // a bound for a hang
        while (!one_entry() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(50ms);
        }
        ASSERT_TRUE(one_entry()) << logged().dump();

        const json arguments = {
            {"id", test_case.script ? script_id : macro_id}, {"speed", 1}, {"loopCount", 1}};
        ASSERT_EQ(
            app.driver().invoke(test_case.script ? "run_script" : "start_playback", arguments),
            json({{"ok", nullptr}}));
        if (test_case.script) {
            ASSERT_EQ(app.driver().invoke("is_script_running"), json({{"ok", true}}));
        } else {
            ASSERT_TRUE(wait_for_held({true, true}));
        }
        const pid_t pid = app.pid();
        if (test_case.by_signal) {
            kill(pid, SIGTERM);
        } else {
            for (const auto& window : windows_of(pid)) {
                if (window.title == "dovrenik") output_of({"wmctrl", "-i", "-c", window.id});
            }
        }
        ASSERT_TRUE(wait_until_ended(pid, 60s));
    }

    const json entries = logged();
    ASSERT_TRUE(entries.is_array()) << entries.dump();
    ASSERT_EQ(entries.size(), 1u) << entries.dump();
    EXPECT_EQ(entries[0]["name"], "短い");
    EXPECT_EQ(held_input(), HeldInput{});
    std::filesystem::remove_all(config_folder() / "macros");
    std::filesystem::remove_all(config_folder() / "scripts");
}

INSTANTIATE_TEST_SUITE_P(Ends, ExitLogTest,
                         ::testing::Values(ExitLogCase{"playback_window_closed", false, false},
                                           ExitLogCase{"script_window_closed", true, false},
                                           ExitLogCase{"playback_sigterm", false, true},
                                           ExitLogCase{"script_sigterm", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Closing the main window while the mini player is open ends the whole application and
// lets go of what a playback holds.
TEST_F(AppLifecycleTest, ClosingTheMainWindowWithTheMiniPlayerOpenEndsTheAppAndReleasesHeldInput) {
    store_holding_macro(config_folder());
    AppUnderTest app;
    ASSERT_TRUE(app.start());
    const auto main_windows = wait_for_windows(app.pid(), 1);
    ASSERT_EQ(main_windows.size(), 1u);
    EXPECT_EQ(app.driver().invoke("open_mini_player"), json({{"ok", nullptr}}));
    ASSERT_EQ(wait_for_windows(app.pid(), 2).size(), 2u);
    EXPECT_EQ(
        app.driver().invoke("start_playback", {{"id", macro_id}, {"speed", 1}, {"loopCount", 1}}),
        json({{"ok", nullptr}}));
    ASSERT_TRUE(wait_for_held({true, true}));

    output_of({"wmctrl", "-i", "-c", main_windows[0].id});
    bool ended = false;
    for (int attempt = 0; attempt < 600 && !ended; ++attempt) {
        ended = kill(app.pid(), 0) != 0;
        if (!ended) std::this_thread::sleep_for(50ms);
    }
    EXPECT_TRUE(ended) << "the mini player no longer keeps the process";
    EXPECT_EQ(held_input(), HeldInput{});
    std::filesystem::remove_all(config_folder() / "macros");
}

// The page's storage reaches the disk on a signal as on a close.
TEST_F(AppLifecycleTest, ThePagesStorageSurvivesAnEndBySigterm) {
    {
        AppUnderTest app;
        ASSERT_TRUE(app.start());
        EXPECT_EQ(app.driver().run_async(
                      "localStorage.setItem('dovrenik_signal_mark', 'kept'); done(1);"),
                  std::optional<json>(1));
        kill(app.pid(), SIGTERM);
        bool ended = false;
        for (int attempt = 0; attempt < 600 && !ended; ++attempt) {
            ended = kill(app.pid(), 0) != 0;
            if (!ended) std::this_thread::sleep_for(50ms);
        }
        ASSERT_TRUE(ended);
    }
    AppUnderTest again;
    ASSERT_TRUE(again.start());
    EXPECT_EQ(again.driver().run_async("done(localStorage.getItem('dovrenik_signal_mark'));"),
              std::optional<json>("kept"));
}

// The MCP port is held by another socket when the app starts. The server makes its one
// try at once, while the page has not even loaded: it says so on standard error, and its
// event reaches no listener, so the page shows no banner. The port, freed then, stays
// unserved until the next start.
TEST_F(AppLifecycleTest, AnMcpPortTakenAtTheStartIsToldOnStandardErrorAndStaysUnserved) {
    std::optional<TakenLoopbackPort> taken(std::in_place);
    const int port = taken->port();
    const char* data_home = std::getenv("XDG_DATA_HOME");
    ASSERT_NE(data_home, nullptr);
    give_mcp({config_folder().parent_path(), data_home}, port);
    // The app as its session starts it, with its standard error kept in a file.
    const auto folder = std::filesystem::path(::testing::TempDir()) / "port_taken";
    std::filesystem::create_directories(folder);
    const auto errors = folder / "errors.txt";
    const auto wrapper = folder / "dovrenik-with-errors";
    test_files::write_file(
        wrapper, fmt::format("#!/bin/sh\nexec '{}' \"$@\" 2>>'{}'\n", app_binary, errors.string()));
    std::filesystem::permissions(wrapper, std::filesystem::perms::owner_all);

    AppUnderTest app;
    ASSERT_TRUE(app.start(wrapper.string()));
    const std::string refusal = fmt::format("[MCP] ポート{}のバインドに失敗しました", port);
    bool told = false;
    for (int attempt = 0; attempt < 600 && !told; ++attempt) {
        told = test_files::read_file(errors).find(refusal) != std::string::npos;
        if (!told) std::this_thread::sleep_for(50ms);
    }
    EXPECT_TRUE(told) << test_files::read_file(errors);
    EXPECT_EQ(run_in_page(app.driver(), "",
                          "done(document.querySelector('[role=alert]')?.textContent ?? null);"),
              json(nullptr));

    taken.reset();
    EXPECT_EQ(mcp_call(port, {{"jsonrpc", "2.0"}, {"id", 0}, {"method", "ping"}}), "");
    EXPECT_EQ(app.driver().invoke("is_playing"), json({{"ok", false}})) << "the page still works";
    std::filesystem::remove(config_folder() / "settings.json");
}

}  // namespace
}  // namespace dovrenik
