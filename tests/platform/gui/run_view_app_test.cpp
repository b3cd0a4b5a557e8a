// What the windows show of a run in the real application under Xvfb, with real X input: a
// replay at four times its speed leaves the main window answering a keystroke, with the
// row being played inside the visible list and the header idle after a stop; the mini
// player learns runs started over MCP and by the hot key from its poll of the run flags.

#include <gtest/gtest.h>

#include <filesystem>

#include <fmt/format.h>

#include "app_test_support.hpp"
#include "process_support.hpp"
#include "test_files.hpp"
#include "window_test_support.hpp"

namespace dovrenik {
namespace {

using namespace process_test;
using namespace app_test;
using nlohmann::json;

// Beside the window kit: whether the step row marked as being played lies wholly inside
// the scrolling list, and a button by the start of its text.
const std::string run_kit = R"JS(
  const markedRowInView = () => {
    const row = document.querySelector('[data-testid=step-row][data-active=true]');
    const list = byTestId('macro-steps-scroll');
    if (!row || !list) return false;
    const box = row.getBoundingClientRect();
    const view = list.getBoundingClientRect();
    return box.top >= view.top - 1 && box.bottom <= view.bottom + 1;
  };
  const button = (start) => [...document.querySelectorAll('button')].find((b) => b.textContent.startsWith(start));
)JS";

class RunViewAppTest : public AppWindowTest {
  protected:
    RunViewAppTest() : AppWindowTest(run_kit) {}
    void start_app() { AppWindowTest::start_app("en"); }
};

TEST_F(RunViewAppTest, AFourTimesReplayOf20000RowsTakesAKeystrokeKeepsItsRowInViewAndStops) {
    // 10 ms a step at four times the speed: some 400 steps a second, for 50 s.
    json steps = json::array();
    for (int step = 0; step < 20000; ++step) steps.push_back(wait_of(10));
    seed_macros({{"twenty thousand", steps}});
    start_app();
    const json field = run(R"JS(
        await app().selectMacro()JS" +
                           json(uuid_of(1)).dump() + R"JS();
        await waitFor(() => byTestId('step-count')?.textContent === '20000');
        const speed = document.querySelector('select[aria-label="Speed"]');
        Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set.call(speed, '4');
        speed.dispatchEvent(new Event('change', { bubbles: true }));
        await waitFor(() => speed.value === '4');
        button('▶ Play').click();
        await waitFor(() => app().isPlaying && (app().playbackProgress?.step_index ?? 0) > 100);
        const search = [...document.querySelectorAll('input')].find((i) => i.placeholder === '🔍 Search…' && i.offsetParent);
        done({ centre: centre(search), step: app().playbackProgress.step_index });)JS");
    ASSERT_TRUE(field.contains("centre")) << field.dump();

    // A real click into the search field and a real keystroke while the replay runs.
    focus();
    click_at(field["centre"]);
    output_of({"xdotool", "type", "--delay", "0", "q"});
    // The field is looked up, not taken as the focused element: under load the page may
    // not have handled the click yet when this script starts.
    const json typed = run(R"JS(
        const search = [...document.querySelectorAll('input')].find((i) => i.placeholder === '🔍 Search…' && i.offsetParent);
        await waitFor(() => search.value === 'q');
        const at = app().playbackProgress?.step_index ?? 0;
        done({ playing: await window.__dovrenik.invoke('is_playing'), moved: at > )JS" +
                           field["step"].dump() + R"JS(, inView: markedRowInView() });)JS");
    EXPECT_EQ(typed, json({{"playing", true}, {"moved", true}, {"inView", true}}));

    // F5 stops it; the header turns idle and the run has ended.
    output_of({"xdotool", "key", "F5"});
    EXPECT_EQ(run(R"JS(
        await waitFor(() => button('▶ Play') && !app().isPlaying);
        done(await window.__dovrenik.invoke('is_playing'));)JS"),
              json(false));
}

// The port and token of the MCP server of the app about to start.
int give_mcp_endpoint(const std::string& token) {
    const int port = free_loopback_port();
    test_files::write_file(config_folder() / "settings.json", json({{"mcp_port", port}}).dump(2));
    const char* data_home = std::getenv("XDG_DATA_HOME");
    const auto token_file =
        std::filesystem::path(data_home != nullptr ? data_home : "/nonexistent") / "dovrenik" /
        "mcp-token.txt";
    test_files::write_file(token_file, token);
    std::filesystem::permissions(
        token_file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    return port;
}

std::string mcp_tool(int port, const std::string& token, const std::string& tool,
                     const json& arguments) {
    const json request = {{"jsonrpc", "2.0"},
                          {"id", 1},
                          {"method", "tools/call"},
                          {"params", {{"name", tool}, {"arguments", arguments}}}};
    return output_of({"curl", "-sS", "--max-time", "30", "-H", "Content-Type: application/json",
                      "--data", request.dump(),
                      fmt::format("http://127.0.0.1:{}/mcp?token={}", port, token)});
}

TEST_F(RunViewAppTest, TheMiniPlayerLearnsRunsStartedOverMcpAndByTheHotKeyFromItsPoll) {
    const std::string token = "7c1e9a3b-2d4f-4a6e-8b0c-1e3f5a7b9d2c";
    seed_macros({{"a long wait", json::array({wait_of(60000)})}});
    const int port = give_mcp_endpoint(token);
    start_app();
    // The macro the hot key plays.
    ASSERT_EQ(run("await app().selectMacro(" + json(uuid_of(1)).dump() +
                  "); await window.__dovrenik.invoke('open_mini_player'); done(1);"),
              json(1));
    const auto windows = wait_for_windows(app_.pid(), 2);
    ASSERT_EQ(windows.size(), 2u);
    const std::string mini = windows[0].id == window_ ? windows[1].id : windows[0].id;
    std::string mini_handle;
    for (const auto& handle : app_.driver().window_handles()) {
        ASSERT_TRUE(app_.driver().switch_to_window(handle));
        if (run("done(window.__dovrenik?.label ?? null);") == json("mini_player")) {
            mini_handle = handle;
            break;
        }
    }
    ASSERT_FALSE(mini_handle.empty());
    // What the mini player's page sends from now on, as its bridge writes each call
    // ([token, command, arguments]) before posting it.
    ASSERT_EQ(run(R"JS(
        const status = await waitFor(() => byTestId('mini-status'));
        window.__sent = [];
        const write = JSON.stringify;
        JSON.stringify = function (value, ...rest) {
          if (Array.isArray(value) && value.length === 3 && typeof value[1] === 'string') window.__sent.push(value[1]);
          return write.call(this, value, ...rest);
        };
        await waitFor(() => status.textContent === 'dovrenik — Idle');
        done(1);)JS"),
              json(1));
    const auto shows = [&](const std::string& text) {
        return run("await waitFor(() => byTestId('mini-status').textContent === " +
                   json("dovrenik — " + text).dump() + "); done(true);") == json(true);
    };

    const std::string started = mcp_tool(port, token, "run_macro", {{"name_or_id", uuid_of(1)}});
    EXPECT_NE(started.find("result"), std::string::npos) << started;
    EXPECT_TRUE(shows("Playing"));
    EXPECT_NE(mcp_tool(port, token, "stop_playback", json::object()).find("result"),
              std::string::npos);
    EXPECT_TRUE(shows("Idle"));

    // The play hot key pressed while the mini player has the focus plays the macro selected
    // in the main window, and pressed again stops it.
    focus(mini);
    output_of({"xdotool", "key", "F5"});
    EXPECT_TRUE(shows("Playing"));
    output_of({"xdotool", "key", "F5"});
    EXPECT_TRUE(shows("Idle"));

    // Twice a second the three run flags, and nothing else.
    EXPECT_EQ(run("done([...new Set(window.__sent)].sort());"),
              json::array({"is_playing", "is_recording", "is_script_running"}));
}

}  // namespace
}  // namespace dovrenik
