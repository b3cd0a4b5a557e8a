// The windows outlive their web process: killed as a crash or the kernel's out-of-memory
// killer ends it, it takes the pages of both windows with it, and the app loads them
// again. Judged outside the app: what the windows show, the X events that reach them (a
// click on the mini player's ✕, a real F9) and the run state that MCP reports, since the
// WebDriver session dies with the page it drove.

#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// Last, so that Xlib's macros cannot reach the headers above.
#include "lifecycle_support.hpp"

namespace dovrenik {
namespace {

using namespace lifecycle_test;

// The processes whose parent is `parent` and whose command name begins with `name`.
std::vector<pid_t> children_named(pid_t parent, const std::string& name) {
    std::vector<pid_t> found;
    std::unique_ptr<DIR, int (*)(DIR*)> proc(::opendir("/proc"), ::closedir);
    if (!proc) return found;
    while (const dirent* entry = ::readdir(proc.get())) {
        const std::string file = entry->d_name;
        if (file.empty() || file.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat("/proc/" + file + "/stat");
        std::string line;
        if (!std::getline(stat, line)) continue;
        // pid (comm) state ppid ...: the name may hold blanks and parentheses.
        const auto open = line.find('(');
        const auto close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos) continue;
        std::istringstream rest(line.substr(close + 1));
        std::string state;
        pid_t ppid = 0;
        rest >> state >> ppid;
        if (ppid == parent && state != "Z" && line.compare(open + 1, name.size(), name) == 0) {
            found.push_back(static_cast<pid_t>(std::stol(file)));
        }
    }
    return found;
}

// Waits for a state; false after a bound that is for a hang, not a speed.
template <typename Condition>
bool comes_to_pass(Condition condition, std::chrono::milliseconds bound = 120s) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

// A colour the app's pages never show, laid over each page's document: only that
// document shows it, so its going away is a new document drawn.
constexpr std::uint32_t cover_colour = 0xff00ff;
const std::string cover_page = R"JS(
    const cover = document.createElement('div');
    cover.style.cssText = 'position:fixed;inset:0;z-index:2147483647;background:#ff00ff;' +
                          'pointer-events:none';
    document.body.appendChild(cover);
    done(true);)JS";

bool shows(const std::string& window, std::uint32_t colour) {
    return window_colours(window).contains(colour);
}

std::string run_state(int port) {
    return mcp_call(port, {{"jsonrpc", "2.0"},
                           {"id", 1},
                           {"method", "tools/call"},
                           {"params", {{"name", "get_status"}, {"arguments", json::object()}}}});
}

// The run state that MCP reports. The X server hands what it records over in blocks, when
// some client gets an answer; the query before each look is such an answer, so that the
// app's listener hears a key pressed before it without waiting for other traffic.
bool recording_is(int port, bool wanted) {
    output_of({"xdotool", "getmouselocation"});
    return run_state(port).find(wanted ? "記録中: はい" : "記録中: いいえ") != std::string::npos;
}

// Real presses of F9 until the recording state is `wanted`. A press is made only while it
// is not: one that nobody hears (the page not listening yet) or that comes within half a
// second of the last one heard (the record key's debounce) is made again.
bool press_f9_until_recording_is(int port, bool wanted) {
    return comes_to_pass([&] {
        if (recording_is(port, wanted)) return true;
        output_of({"xdotool", "key", "--clearmodifiers", "F9"});
        return comes_to_pass([&] { return recording_is(port, wanted); }, 3s);
    });
}

class WebProcessEndTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under tests/platform/x11/run-with-x";
        ASSERT_TRUE(std::filesystem::exists(app_binary));
    }
    void TearDown() override { std::filesystem::remove(config_folder() / "settings.json"); }
};

TEST_F(WebProcessEndTest, BothWindowsLoadTheirPagesAgainAndTheHotKeysActAgain) {
    reset_profile({"macros", "scripts", "execution_log.json"});
    const int port = free_loopback_port();
    const char* data_home = std::getenv("XDG_DATA_HOME");
    ASSERT_NE(data_home, nullptr);
    give_mcp({config_folder().parent_path(), data_home}, port);

    AppUnderTest app;
    ASSERT_TRUE(app.start());
    WebDriver& driver = app.driver();
    ASSERT_TRUE(wait_for_mcp(port));
    ASSERT_EQ(driver.invoke("open_mini_player"), json({{"ok", nullptr}}));
    const auto windows = wait_for_windows(app.pid(), 2);
    ASSERT_EQ(windows.size(), 2u);
    const bool first_is_mini = inner_size(windows[0].id) == std::make_pair(300, 56);
    const std::string main_window = windows[first_is_mini ? 1 : 0].id;
    const std::string mini_window = windows[first_is_mini ? 0 : 1].id;

    // Each page covered, and where the mini player's ✕ is; the main page holds the hot
    // keys back, as while a key is captured.
    std::optional<json> close_button;
    const auto handles = driver.window_handles();
    ASSERT_EQ(handles.size(), 2u);
    for (const auto& handle : handles) {
        ASSERT_TRUE(driver.switch_to_window(handle));
        const json label = run_in_page(driver, "", R"JS(
            await waitFor(() => document.readyState === 'complete' && window.__dovrenik &&
                (window.__dovrenik.label === 'main' ||
                 document.querySelector('[data-testid="mini-player"] button:last-of-type')));
            done(window.__dovrenik.label);)JS");
        if (label == json("mini_player")) {
            close_button = run_in_page(driver, "", R"JS(
                const box = document.querySelector('[data-testid="mini-player"] button:last-of-type')
                    .getBoundingClientRect();
                done([Math.round(box.x + box.width / 2), Math.round(box.y + box.height / 2)]);)JS");
        } else {
            ASSERT_EQ(label, json("main"));
            ASSERT_EQ(driver.invoke("suspend_hotkeys", {{"suspended", true}}),
                      json({{"ok", nullptr}}));
        }
        ASSERT_EQ(run_in_page(driver, "", cover_page), json(true));
    }
    ASSERT_TRUE(close_button && close_button->is_array())
        << (close_button ? close_button->dump() : "");
    ASSERT_TRUE(comes_to_pass([&] { return shows(main_window, cover_colour); }));
    ASSERT_TRUE(comes_to_pass([&] { return shows(mini_window, cover_colour); }));

    const auto web_processes = children_named(app.pid(), "WebKitWebProc");
    ASSERT_FALSE(web_processes.empty());
    for (pid_t web_process : web_processes) kill(web_process, SIGKILL);

    // Both windows show a new document, drawn by a new web process.
    EXPECT_TRUE(comes_to_pass(
        [&] { return !shows(main_window, cover_colour) && colours_shown(main_window) > 20; }));
    EXPECT_TRUE(comes_to_pass(
        [&] { return !shows(mini_window, cover_colour) && colours_shown(mini_window) > 2; }));
    for (pid_t web_process : web_processes) {
        const auto now = children_named(app.pid(), "WebKitWebProc");
        EXPECT_EQ(std::find(now.begin(), now.end(), web_process), now.end());
    }

    // The mini player's page answers a click: its ✕ closes its window. A click before the
    // page has drawn its button reaches nothing and is made again.
    const int x = (*close_button)[0].get<int>();
    const int y = (*close_button)[1].get<int>();
    EXPECT_TRUE(comes_to_pass([&] {
        output_of({"xdotool", "mousemove", "--window", mini_window, std::to_string(x),
                   std::to_string(y), "click", "1"});
        return comes_to_pass([&] { return windows_of(app.pid()).size() == 1; }, 2s);
    }));

    // A real F9 starts a recording again: the hot keys are no longer held back, and the
    // main page hears them.
    EXPECT_TRUE(press_f9_until_recording_is(port, true));

    // A second start hands over to this app, which raises its main window; the raised
    // window works: F9 ends the recording.
    output_of({"xdotool", "windowminimize", "--sync", main_window});
    Child second({app_binary});
    EXPECT_EQ(second.wait_for_exit(60s), std::optional<int>(0));
    EXPECT_TRUE(wait_for_active(main_window, 60s)) << "active: " << active_window();
    EXPECT_TRUE(press_f9_until_recording_is(port, false)) << run_state(port);
}

}  // namespace
}  // namespace dovrenik
