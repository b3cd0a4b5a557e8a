// The real application under Xvfb and openbox: its windows as the window manager sees
// them, its page driven through WebDriver (allowed only behind the test switch), and the
// end of the process with its last window.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "process_support.hpp"

namespace dovrenik {
namespace {

using namespace process_test;
using nlohmann::json;

const std::string app_binary = std::string(DOVRENIK_BINARY_DIR) + "/dovrenik";

std::filesystem::path config_folder() {
    const char* config_home = std::getenv("XDG_CONFIG_HOME");
    return std::filesystem::path(config_home != nullptr ? config_home : "/nonexistent") /
           "dovrenik";
}

void write_file(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

class AppProcessTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under tests/platform/x11/run-with-x";
        ASSERT_TRUE(std::filesystem::exists(app_binary));
    }

    // The app that the WebDriver session started, found by its window.
    pid_t automated_app_pid() { return pid_of_window_titled("dovrenik", 15s); }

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

    // The page's own start lists the macros through the bridge and shows them.
    auto shown = driver.run_async(R"JS(
        const started = Date.now();
        const poll = () => {
          const list = document.getElementById('macro-list');
          if (list && list.dataset.loaded === 'true') {
            done([...list.querySelectorAll('.macro-name')].map((e) => e.textContent));
          } else if (Date.now() - started > 10000) {
            const error = document.getElementById('macro-error');
            done({ error: error ? error.textContent : null });
          } else {
            setTimeout(poll, 50);
          }
        };
        poll();)JS");
    EXPECT_EQ(shown, std::optional<json>(json::array({"朝の作業"})));
    driver.end_session();
    std::filesystem::remove_all(config_folder() / "macros");
}

TEST_F(AppProcessTest, TheMiniPlayerOpensOnceUndecoratedAndTheProcessEndsWithTheLastWindow) {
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
    // the pointer. The view may still be loading, so the drag is tried a few times.
    const auto [left, top] = position(mini);
    bool moved = false;
    for (int attempt = 0; attempt < 5 && !moved; ++attempt) {
        const auto [x, y] = position(mini);
        output_of({"xdotool", "mousemove", std::to_string(x + 60), std::to_string(y + 28)});
        std::this_thread::sleep_for(200ms);
        output_of({"xdotool", "mousedown", "1"});
        std::this_thread::sleep_for(300ms);
        output_of({"xdotool", "mousemove", std::to_string(x + 160), std::to_string(y + 108)});
        std::this_thread::sleep_for(200ms);
        output_of({"xdotool", "mousemove", std::to_string(x + 200), std::to_string(y + 138)});
        std::this_thread::sleep_for(300ms);
        output_of({"xdotool", "mouseup", "1"});
        std::this_thread::sleep_for(300ms);
        moved = position(mini) != std::make_pair(x, y);
        if (moved) EXPECT_EQ(position(mini), std::make_pair(x + 140, y + 110));
    }
    EXPECT_TRUE(moved) << "from " << left << "," << top;

    EXPECT_EQ(driver.invoke("close_mini_player"), json({{"ok", nullptr}}));
    EXPECT_EQ(wait_for_windows(app_pid, 1).size(), 1u);

    // With the mini player open again, closing the main window keeps the process alive
    // until the mini player closes too.
    EXPECT_EQ(driver.invoke("open_mini_player"), json({{"ok", nullptr}}));
    windows = wait_for_windows(app_pid, 2);
    ASSERT_EQ(windows.size(), 2u);
    output_of({"wmctrl", "-i", "-c", main_windows[0].id});
    windows = wait_for_windows(app_pid, 1);
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_NE(windows[0].id, main_windows[0].id);
    EXPECT_EQ(kill(app_pid, 0), 0) << "the mini player still counts as a window";

    output_of({"wmctrl", "-i", "-c", windows[0].id});
    bool ended = false;
    for (int attempt = 0; attempt < 200 && !ended; ++attempt) {
        ended = kill(app_pid, 0) != 0;
        if (!ended) std::this_thread::sleep_for(50ms);
    }
    EXPECT_TRUE(ended);
}

TEST_F(AppProcessTest, LocalStorageOfThePageSurvivesARestart) {
    {
        WebDriver driver;
        ASSERT_TRUE(driver.start_session(app_binary, {"--allow-automation"}));
        started_pids_.push_back(automated_app_pid());
        EXPECT_EQ(driver.run_async("localStorage.setItem('dovrenik_lang', 'en'); done(1);"),
                  std::optional<json>(1));
        driver.end_session();
    }
    WebDriver driver;
    ASSERT_TRUE(driver.start_session(app_binary, {"--allow-automation"}));
    started_pids_.push_back(automated_app_pid());
    EXPECT_EQ(driver.run_async("done(localStorage.getItem('dovrenik_lang'));"),
              std::optional<json>("en"));
    driver.end_session();
}

TEST_F(AppProcessTest, WithoutTheTestSwitchNoWebDriverSessionStarts) {
    WebDriver driver;
    EXPECT_FALSE(driver.start_session(app_binary, {}, 8));
    const pid_t app_pid = pid_of_window_titled("dovrenik", 2s);
    if (app_pid > 0) started_pids_.push_back(app_pid);
}

}  // namespace
}  // namespace dovrenik
