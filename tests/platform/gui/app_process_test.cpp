// The real application under Xvfb and openbox: its windows as the window manager sees
// them, its page driven through WebDriver (allowed only behind the test switch), and the
// end of the process with its last window.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include <fmt/format.h>

#include "app_test_support.hpp"
#include "process_support.hpp"
#include "test_files.hpp"

namespace dovrenik {
namespace {

using test_files::write_file;

using namespace process_test;
using namespace app_test;
using nlohmann::json;

class AppProcessTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under tests/platform/x11/run-with-x";
        ASSERT_TRUE(std::filesystem::exists(app_binary));
    }

    // The app that the WebDriver session started, found by its window.
    pid_t automated_app_pid() { return pid_of_window_titled("dovrenik", 90s); }

    void TearDown() override {
        // Whatever the test left running ends here, by pid.
        for (pid_t pid : started_pids_) {
            if (pid > 0 && kill(pid, 0) == 0) kill(pid, SIGKILL);
        }
    }

    std::vector<pid_t> started_pids_;
};

TEST_F(AppProcessTest, TheMainWindowIsTitledDovrenikWithItsIconAndTheProcessEndsWithIt) {
    Child app({app_binary});
    ASSERT_GT(app.pid(), 0);
    auto windows = wait_for_windows(app.pid(), 1);
    ASSERT_EQ(windows.size(), 1u);
    const std::string window = windows[0].id;
    EXPECT_EQ(windows[0].title, "dovrenik");
    EXPECT_NE(xprop(window, "_NET_WM_NAME").find("= \"dovrenik\""), std::string::npos);
    EXPECT_NE(xprop(window, "_NET_WM_ICON").find("Icon (128 x 128)"), std::string::npos);
    EXPECT_EQ(inner_size(window), std::make_pair(900, 600));
    EXPECT_NE(xprop(window, "WM_NORMAL_HINTS").find("minimum size: 700 by 500"), std::string::npos);

    output_of({"wmctrl", "-i", "-c", window});
    EXPECT_EQ(app.wait_for_exit(10s), std::optional<int>(0));
}

TEST_F(AppProcessTest, WithoutADisplayTheStartFailsWithItsMessageAndStatus101) {
    const auto finished = run_to_end({"env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", app_binary});
    EXPECT_EQ(finished.status, 101);
    EXPECT_NE(finished.error_output.find("GTKアプリケーションの起動に失敗しました: "),
              std::string::npos)
        << finished.error_output;
}

TEST_F(AppProcessTest, ACommandCalledFromThePageReachesTheRouterAndItsAnswerReachesThePage) {
    // The macro's own file too: start-up drops index entries whose file is gone.
    write_file(config_folder() / "macros" / "3f2b8c1e-6d4a-4e5f-9a7b-1c2d3e4f5a6b.json", R"({
  "version": 1,
  "id": "3f2b8c1e-6d4a-4e5f-9a7b-1c2d3e4f5a6b",
  "name": "朝の作業",
  "description": "",
  "created_at": "2026-12-01T10:00:00Z",
  "updated_at": "2026-12-01T10:00:00Z",
  "events": [{"type": "wait", "delay": 1}, {"type": "wait", "delay": 2}, {"type": "wait", "delay": 3}],
  "folder": null,
  "coord_origin": null
})");
    write_file(config_folder() / "macros" / "index.json", R"({
  "version": 1,
  "entries": [
    {
      "id": "3f2b8c1e-6d4a-4e5f-9a7b-1c2d3e4f5a6b",
      "name": "朝の作業",
      "event_count": 3,
      "updated_at": "2026-12-01T10:00:00Z",
      "folder": null
    }
  ]
})");
    WebDriver driver;
    ASSERT_TRUE(driver.start_session(app_binary, {"--allow-automation"}));
    started_pids_.push_back(automated_app_pid());

    EXPECT_EQ(driver.invoke("Command_that_is_not_there"),
              json({{"err", "Command Command_that_is_not_there not found"}}));
    EXPECT_EQ(driver.invoke("open_accessibility_settings", {{"anything", 1}}),
              json({{"ok", nullptr}}));

    // The page's own start lists the macros through the bridge into its store.
    auto shown = driver.run_async(R"JS(
        const started = Date.now();
        const poll = () => {
          const state = window.__dovrenikInspect && window.__dovrenikInspect.appState();
          if (state && state.macros.length > 0) {
            done(state.macros.map((macro) => macro.name));
          } else if (Date.now() - started > 90000) {
            done({ error: 'no macros in the store' });
          } else {
            setTimeout(poll, 50);
          }
        };
        poll();)JS");
    EXPECT_EQ(shown, std::optional<json>(json::array({"朝の作業"})));
    driver.end_session();
    std::filesystem::remove_all(config_folder() / "macros");
}

// A run that an AI agent starts over MCP is logged by the page, once, also while the mini
// player shows a second copy of the page.
TEST_F(AppProcessTest, AMacroRunStartedOverMcpWritesExactlyOneExecutionLogEntry) {
    const int port = free_loopback_port();
    const std::string token = "0f8e4c2a-7b1d-4e6f-9a3c-5d2b8e1f4a70";
    const std::string macro_id = "5e1d2c3b-4a59-4687-9f0e-1d2c3b4a5968";
    write_file(config_folder() / "settings.json", fmt::format(R"({{"mcp_port":{}}})", port));
    write_file(config_folder() / "macros" / (macro_id + ".json"),
               R"({"version":1,"id":")" + macro_id +
                   R"(","name":"短い実行","description":"","created_at":"2026-12-01T10:00:00Z",)"
                   R"("updated_at":"2026-12-01T10:00:00Z","events":[{"type":"wait","delay":200}],)"
                   R"("folder":null,"coord_origin":null})");
    const char* data_home = std::getenv("XDG_DATA_HOME");
    ASSERT_NE(data_home, nullptr);
    const auto token_file = std::filesystem::path(data_home) / "dovrenik" / "mcp-token.txt";
    write_file(token_file, token);
    std::filesystem::permissions(
        token_file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    const auto log_file = config_folder() / "execution_log.json";
    std::filesystem::remove(log_file);

    WebDriver driver;
    ASSERT_TRUE(driver.start_session(app_binary, {"--allow-automation"}));
    started_pids_.push_back(automated_app_pid());
    EXPECT_TRUE(wait_until_page_wired(driver));
    EXPECT_EQ(driver.invoke("open_mini_player"), json({{"ok", nullptr}}));

    const std::string call =
        json({{"jsonrpc", "2.0"},
              {"id", 1},
              {"method", "tools/call"},
              {"params", {{"name", "run_macro"}, {"arguments", {{"name_or_id", macro_id}}}}}})
            .dump();
    const std::string answer =
        output_of({"curl", "-sS", "--max-time", "20", "-H", "Content-Type: application/json",
                   "--data", call, fmt::format("http://127.0.0.1:{}/mcp?token={}", port, token)});
    EXPECT_NE(answer.find("再生を開始しました"), std::string::npos) << answer;

    auto entries = [&] {
        std::ifstream input(log_file);
        if (!input) return json::array();
        auto parsed = json::parse(input, nullptr, false);
        return parsed.is_array() ? parsed : json::array();
    };
    for (int attempt = 0; attempt < 900 && entries().empty(); ++attempt) {
        std::this_thread::sleep_for(100ms);
    }
    std::this_thread::sleep_for(1500ms);  // time for a second entry, were one to come
    const json logged = entries();
    ASSERT_EQ(logged.size(), 1u) << logged.dump();
    EXPECT_EQ(logged[0]["name"], "短い実行");
    EXPECT_EQ(logged[0]["target_type"], "macro");
    EXPECT_EQ(logged[0]["status"], "ok");
    driver.end_session();
    std::filesystem::remove_all(config_folder() / "macros");
    std::filesystem::remove(config_folder() / "settings.json");
}

TEST_F(AppProcessTest, TheMiniPlayerOpensOnceUndecoratedAndTheProcessEndsWithTheMainWindow) {
    WebDriver driver;
    ASSERT_TRUE(driver.start_session(app_binary, {"--allow-automation"}));
    const pid_t app_pid = automated_app_pid();
    ASSERT_GT(app_pid, 0);
    started_pids_.push_back(app_pid);
    const auto main_windows = wait_for_windows(app_pid, 1);
    ASSERT_EQ(main_windows.size(), 1u);

    EXPECT_EQ(driver.invoke("close_mini_player"), json({{"ok", nullptr}})) << "none open yet";
    EXPECT_EQ(driver.invoke("start_mini_player_drag"), json({{"ok", nullptr}}));
    EXPECT_EQ(driver.invoke("open_mini_player"), json({{"ok", nullptr}}));
    EXPECT_EQ(driver.invoke("open_mini_player"), json({{"ok", nullptr}}));
    auto windows = wait_for_windows(app_pid, 2);
    ASSERT_EQ(windows.size(), 2u) << "the second call focuses the first mini player";
    const std::string mini = windows[0].id == main_windows[0].id ? windows[1].id : windows[0].id;
    EXPECT_EQ(inner_size(mini), std::make_pair(300, 56));
    EXPECT_NE(xprop(mini, "_NET_FRAME_EXTENTS").find("= 0, 0, 0, 0"), std::string::npos)
        << xprop(mini, "_NET_FRAME_EXTENTS");
    EXPECT_NE(xprop(mini, "_NET_WM_STATE").find("_NET_WM_STATE_ABOVE"), std::string::npos);
    const std::string hints = xprop(mini, "WM_NORMAL_HINTS");
    EXPECT_NE(hints.find("minimum size: 300 by 56"), std::string::npos) << hints;
    EXPECT_NE(hints.find("maximum size: 300 by 56"), std::string::npos) << hints;

    // A press on the compact view outside its buttons moves the undecorated window with
    // the pointer. The view is pressed on once it is drawn and wired.
    const auto handles = driver.window_handles();
    ASSERT_EQ(handles.size(), 2u);
    std::string main_handle;
    for (const auto& handle : handles) {
        ASSERT_TRUE(driver.switch_to_window(handle));
        // A script cut off by the view's first load answers nothing or an error; it is
        // asked again in the loaded document.
        std::optional<json> mounted;
        for (int attempt = 0; attempt < 60 && !(mounted && mounted->is_string()); ++attempt) {
            mounted = driver.run_async(R"JS(
                const started = Date.now();
                const poll = () => {
                  const label = window.__dovrenik?.label;
                  if (label === 'main') done('main');
                  else if (label && document.querySelector('[data-testid="mini-player"]'))
                    done('mini');
                  else if (Date.now() - started > 60000) done('never drawn');
                  else requestAnimationFrame(poll);
                };
                poll();)JS");
        }
        if (mounted == std::optional<json>("main"))
            main_handle = handle;
        else
            EXPECT_EQ(mounted, std::optional<json>("mini"));
    }
    ASSERT_FALSE(main_handle.empty());
    ASSERT_TRUE(driver.switch_to_window(main_handle));

    const auto [x, y] = position(mini);
    output_of({"xdotool", "mousemove", std::to_string(x + 60), std::to_string(y + 28)});
    output_of({"xdotool", "mousedown", "1"});
    // The move begins once the page has asked for it and the window manager holds the
    // pointer; pointer moves before that reach the page, not the window manager, so the
    // pointer goes on moving (between two points a pixel apart) until the window follows.
    bool following = false;
    for (int step = 0; step < 1200 && !following; ++step) {
        output_of(
            {"xdotool", "mousemove", std::to_string(x + 160 + step % 2), std::to_string(y + 108)});
        following = position(mini) != std::make_pair(x, y);
        if (!following) std::this_thread::sleep_for(50ms);
    }
    EXPECT_TRUE(following) << "the window never followed the pointer from " << x << "," << y;
    // The window keeps to the pointer's offset from the press.
    output_of({"xdotool", "mousemove", std::to_string(x + 200), std::to_string(y + 138)});
    bool arrived = false;
    for (int poll = 0; poll < 1200 && !arrived; ++poll) {
        arrived = position(mini) == std::make_pair(x + 140, y + 110);
        if (!arrived) std::this_thread::sleep_for(50ms);
    }
    EXPECT_EQ(position(mini), std::make_pair(x + 140, y + 110));
    output_of({"xdotool", "mouseup", "1"});

    EXPECT_EQ(driver.invoke("close_mini_player"), json({{"ok", nullptr}}));
    EXPECT_EQ(wait_for_windows(app_pid, 1).size(), 1u);

    // With the mini player open again, closing the main window ends the application:
    // both windows go and so does the process.
    EXPECT_EQ(driver.invoke("open_mini_player"), json({{"ok", nullptr}}));
    windows = wait_for_windows(app_pid, 2);
    ASSERT_EQ(windows.size(), 2u);
    output_of({"wmctrl", "-i", "-c", main_windows[0].id});
    bool ended = false;
    for (int attempt = 0; attempt < 1800 && !ended; ++attempt) {
        ended = kill(app_pid, 0) != 0;
        if (!ended) std::this_thread::sleep_for(50ms);
    }
    EXPECT_TRUE(ended);
}

TEST_F(AppProcessTest, LocalStorageOfThePageSurvivesARestart) {
    {
        AppUnderTest app;
        ASSERT_TRUE(app.start());
        EXPECT_EQ(app.driver().run_async("localStorage.setItem('dovrenik_lang', 'en'); done(1);"),
                  std::optional<json>(1));
        // Its window closed, as a user ends it: what the page stored reaches the disk then.
        EXPECT_TRUE(app.stop());
    }
    AppUnderTest app;
    ASSERT_TRUE(app.start());
    EXPECT_EQ(app.driver().run_async("done(localStorage.getItem('dovrenik_lang'));"),
              std::optional<json>("en"));
}

TEST_F(AppProcessTest, WithoutTheTestSwitchNoWebDriverSessionStarts) {
    WebDriver driver;
    EXPECT_FALSE(driver.start_session(app_binary, {}, 8));
    const pid_t app_pid = pid_of_window_titled("dovrenik", 2s);
    if (app_pid > 0) started_pids_.push_back(app_pid);
}

}  // namespace
}  // namespace dovrenik
