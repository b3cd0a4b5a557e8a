// The application as a desktop citizen under Xvfb and openbox: one instance per profile,
// a clean end at a terminating signal or when the main window closes (the keys and
// buttons a playback holds released, as the X server sees them), and an MCP port taken
// as soon as another program lets go of it.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "app_test_support.hpp"
#include "process_support.hpp"
#include "test_files.hpp"

// Last, so that Xlib's macros cannot reach the headers above.
#include <X11/Xlib.h>
#include <X11/keysym.h>
#undef Status

namespace dovrenik {
namespace {

using namespace process_test;
using namespace app_test;
using nlohmann::json;
using test_files::write_file;

const std::string macro_id = "7c1e2d3f-4a5b-4c6d-8e7f-901a2b3c4d5e";
const std::string mcp_token = "3a9f1c2e-5b7d-4e8f-a1c3-d5e7f9b1c3e5";

// Shift and the left button down, then a wait far longer than any test.
void store_holding_macro(const std::filesystem::path& config) {
    write_file(config / "macros" / (macro_id + ".json"),
               json({{"version", 1},
                     {"id", macro_id},
                     {"name", "hold"},
                     {"description", ""},
                     {"created_at", "2026-12-01T10:00:00Z"},
                     {"updated_at", "2026-12-01T10:00:00Z"},
                     {"events",
                      {{{"type", "mouse_move"}, {"delay", 0}, {"x", 1900}, {"y", 1060}},
                       {{"type", "key_down"}, {"delay", 0}, {"vk", 16}},
                       {{"type", "mouse_down"}, {"delay", 0}, {"button", "left"}},
                       {{"type", "wait"}, {"delay", 600000}}}},
                     {"folder", nullptr},
                     {"coord_origin", nullptr}})
                   .dump());
    write_file(config / "macros" / "index.json", json({{"version", 1},
                                                       {"entries",
                                                        {{{"id", macro_id},
                                                          {"name", "hold"},
                                                          {"event_count", 4},
                                                          {"updated_at", "2026-12-01T10:00:00Z"},
                                                          {"folder", nullptr}}}}})
                                                     .dump());
}

struct HeldInput {
    bool shift = false;
    bool left_button = false;
    bool operator==(const HeldInput&) const = default;
};

// What the X server holds down now.
HeldInput held_input() {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return {};
    char keys[32] = {};
    XQueryKeymap(display, keys);
    const KeyCode shift = XKeysymToKeycode(display, XK_Shift_L);
    Window root = 0, child = 0;
    int root_x = 0, root_y = 0, x = 0, y = 0;
    unsigned int mask = 0;
    XQueryPointer(display, DefaultRootWindow(display), &root, &child, &root_x, &root_y, &x, &y,
                  &mask);
    XCloseDisplay(display);
    return {(keys[shift / 8] & (1 << (shift % 8))) != 0, (mask & Button1Mask) != 0};
}

bool wait_for_held(HeldInput wanted, std::chrono::milliseconds timeout = 20s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (held_input() != wanted) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// The window the window manager calls active.
std::string active_window() {
    const std::string line = output_of({"xprop", "-root", "_NET_ACTIVE_WINDOW"});
    const auto hash = line.find("# ");
    if (hash == std::string::npos) return {};
    return line.substr(hash + 2, line.find_first_of(",\n", hash) - hash - 2);
}

// "0x1a00003" and "0x01a00003" name the same window.
unsigned long window_number(const std::string& id) { return std::stoul(id, nullptr, 16); }

bool wait_for_active(const std::string& window, std::chrono::milliseconds timeout = 15s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const std::string active = active_window();
        if (!active.empty() && window_number(active) == window_number(window)) return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(50ms);
    }
}

// A profile of its own: its configuration and data folders.
struct Profile {
    std::filesystem::path config;
    std::filesystem::path data;
    std::vector<std::string> environment() const {
        return {"env", "XDG_CONFIG_HOME=" + config.string(), "XDG_DATA_HOME=" + data.string()};
    }
};

Profile scratch_profile(const std::string& name) {
    const auto root = std::filesystem::path(std::getenv("HOME")) / "profiles" / name;
    std::filesystem::remove_all(root);
    return {root / "config", root / "data"};
}

// The app or the driver started with a profile of its own and an MCP port and token.
Child start_in(const Profile& profile, std::vector<std::string> program) {
    auto arguments = profile.environment();
    arguments.insert(arguments.end(), program.begin(), program.end());
    return Child(arguments);
}

void give_mcp(const Profile& profile, int port) {
    write_file(profile.config / "dovrenik" / "settings.json",
               fmt::format(R"({{"mcp_port":{}}})", port));
    const auto token_file = profile.data / "dovrenik" / "mcp-token.txt";
    write_file(token_file, mcp_token);
    std::filesystem::permissions(
        token_file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

// One MCP call over HTTP; the answer's text, empty when nothing answered.
std::string mcp_call(int port, const json& request) {
    return output_of({"curl", "-sS", "--max-time", "10", "-H", "Content-Type: application/json",
                      "--data", request.dump(),
                      fmt::format("http://127.0.0.1:{}/mcp?token={}", port, mcp_token)});
}

bool wait_for_mcp(int port, std::chrono::milliseconds timeout = 30s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (mcp_call(port, {{"jsonrpc", "2.0"}, {"id", 0}, {"method", "ping"}}).find("result") ==
           std::string::npos) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(100ms);
    }
    return true;
}

std::string run_holding_macro(int port) {
    return mcp_call(
        port, {{"jsonrpc", "2.0"},
               {"id", 1},
               {"method", "tools/call"},
               {"params", {{"name", "run_macro"}, {"arguments", {{"name_or_id", macro_id}}}}}});
}

// `dovrenik-driver serve` on a profile, its commands through a pipe that stays open
// until the test ends it, its output in a file.
class ServedDriver {
  public:
    ServedDriver(const Profile& profile, const std::filesystem::path& output) {
        int input[2];
        if (pipe(input) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
        posix_spawn_file_actions_addclose(&actions, input[1]);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        auto arguments = profile.environment();
        arguments.insert(arguments.end(), {driver_binary, "serve"});
        auto argv = argv_of(arguments);
        if (posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(input[0]);
        input_ = input[1];
    }
    ~ServedDriver() {
        if (pid_ > 0) end_by(SIGKILL);
        if (input_ >= 0) close(input_);
    }
    ServedDriver(const ServedDriver&) = delete;
    ServedDriver& operator=(const ServedDriver&) = delete;

    bool started() const { return pid_ > 0; }
    bool send(const std::string& line) {
        const std::string text = line + "\n";
        return write(input_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    }
    // The wait status after the signal.
    int end_by(int signal_number) {
        kill(pid_, signal_number);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        return status;
    }

  private:
    pid_t pid_ = -1;
    int input_ = -1;
};

std::string read_text(const std::filesystem::path& path) {
    std::ifstream input(path);
    return {std::istreambuf_iterator<char>(input), std::istreambuf_iterator<char>()};
}

bool wait_for_text(const std::filesystem::path& path, const std::string& text,
                   std::chrono::milliseconds timeout = 20s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (read_text(path).find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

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

// The MCP port is held by another socket when the app starts and freed once the page
// shows the refusal: the server takes it, serves, and the page drops the banner.
TEST_F(AppLifecycleTest, AnMcpPortFreedAfterTheStartIsServedAndThePageDropsTheBanner) {
    std::optional<TakenLoopbackPort> taken(std::in_place);
    const int port = taken->port();
    const char* data_home = std::getenv("XDG_DATA_HOME");
    ASSERT_NE(data_home, nullptr);
    give_mcp({config_folder().parent_path(), data_home}, port);

    AppUnderTest app;
    ASSERT_TRUE(app.start());
    const auto banner_shown = run_in_page(app.driver(), "", R"JS(
        const row = await waitFor(() => document.querySelector('[role=alert]'));
        done(row.textContent);)JS");
    ASSERT_TRUE(banner_shown.is_string()) << banner_shown.dump();
    EXPECT_NE(banner_shown.get<std::string>().find(fmt::format("ポート{}が使用中です", port)),
              std::string::npos);

    taken.reset();
    EXPECT_TRUE(wait_for_mcp(port));
    EXPECT_EQ(run_in_page(app.driver(), "", R"JS(
        await waitFor(() => !document.querySelector('[role=alert]'));
        done(true);)JS"),
              json(true));
    std::filesystem::remove(config_folder() / "settings.json");
}

}  // namespace
}  // namespace dovrenik
