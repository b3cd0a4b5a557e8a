// What the windows show of a run in the real application under Xvfb, with real X input: a
// replay at four times its speed leaves the main window answering a keystroke, with the
// row being played inside the visible list and the header idle after a stop; the mini
// player learns runs started over MCP and by the hot key from its poll of the run flags.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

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
    // ([token, command, arguments]) before posting it: once its three listeners are
    // registered, only its poll.
    ASSERT_EQ(run(R"JS(
        const status = await waitFor(() => byTestId('mini-status'));
        await waitFor(() => document.documentElement.dataset.listeners === '3');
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

// The execution log as the app wrote it, newest first: [name, status] of each entry.
json logged_runs() {
    const auto path = config_folder() / "execution_log.json";
    if (!std::filesystem::exists(path)) return json::array();
    const json entries = json::parse(test_files::read_file(path), nullptr, false);
    json runs = json::array();
    if (!entries.is_array()) return runs;
    for (const json& entry : entries)
        runs.push_back({entry.value("name", ""), entry.value("status", "")});
    return runs;
}

// Until the log holds `count` entries; what it holds then.
json wait_for_logged_runs(std::size_t count) {
    for (int attempt = 0; attempt < 1200 && logged_runs().size() < count; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return logged_runs();
}

// Each run is logged as it ended, and the header's done mark follows a finished and a
// stopped script run but not a failed one, whose "[ERROR]" line stays in the console. The
// same failing script run by an agent over MCP is logged as failed too, while the tools'
// answers stay as they were. The history's dots tell the three apart.
TEST_F(RunViewAppTest, EachRunIsLoggedAsItEndedAndAFailedRunShowsNoDoneMark) {
    const std::string token = "3e8b1f0a-6c2d-4b7e-9f1a-2d4c6e8a0b1c";
    const int port = give_mcp_endpoint(token);
    seed_macros({{"a short wait", json::array({wait_of(50)})}});
    const auto saved = [](const std::string& name, const std::string& content) {
        return driver_call("save_script", {{"name", name}, {"content", content}}).value("id", "");
    };
    const std::string boom = saved("boom", "WAIT 200\nERROR boom happened");
    const std::string fine = saved("fine", "WAIT 200");
    const std::string endless = saved("endless", "WAIT 600000");
    ASSERT_FALSE(boom.empty() || fine.empty() || endless.empty());
    start_app();

    // Selects the script and counts, from now on, every change of the page that leaves a
    // done mark in the header; answers the Run button's centre.
    const auto select = [&](const std::string& id) {
        return run("await app().selectScript(" + json(id).dump() + R"JS();
            await waitFor(() => button('▶ Run') && !button('▶ Run').disabled);
            window.__doneMarks = 0;
            window.__markWatch ??= new MutationObserver(() => {
              if (byTestId('run-header')?.textContent.includes('✓ Done')) window.__doneMarks += 1;
            });
            window.__markWatch.observe(document.body, { subtree: true, childList: true, characterData: true });
            done(centre(button('▶ Run')));)JS");
    };
    // Once the header is idle again: how often a done mark was drawn since select().
    const auto marks_after_the_end = [&] {
        return run(
            "await waitFor(() => !app().isScriptRunning && button('▶ Run')); "
            "done(window.__doneMarks);");
    };

    focus();
    click_at(select(boom));
    EXPECT_EQ(wait_for_logged_runs(1), json::parse(R"([["boom","error"]])"));
    EXPECT_EQ(marks_after_the_end(), json(0));
    EXPECT_EQ(run("await waitFor(() => byTestId('print-console')); "
                  "done(byTestId('print-console').textContent.includes('[ERROR] boom happened'));"),
              json(true));

    click_at(select(fine));
    EXPECT_EQ(wait_for_logged_runs(2), json::parse(R"([["fine","ok"],["boom","error"]])"));
    EXPECT_GT(marks_after_the_end().get<int>(), 0);

    // Started and stopped by the real play hot key.
    select(endless);
    output_of({"xdotool", "key", "F5"});
    ASSERT_EQ(run("await waitFor(() => app().isScriptRunning); done(true);"), json(true));
    output_of({"xdotool", "key", "F5"});
    EXPECT_EQ(wait_for_logged_runs(3),
              json::parse(R"([["endless","stopped"],["fine","ok"],["boom","error"]])"));
    EXPECT_GT(marks_after_the_end().get<int>(), 0);

    // The failing script over MCP: the tools answer as before, the log says it failed.
    const json started =
        json::parse(mcp_tool(port, token, "run_script", {{"name_or_id", "boom"}}), nullptr, false);
    EXPECT_NE(started.dump().find("get_execution_log"), std::string::npos) << started.dump();
    const json waited = json::parse(
        mcp_tool(port, token, "wait_for_completion", {{"timeout_ms", 60000}}), nullptr, false);
    EXPECT_NE(waited.dump().find("実行完了"), std::string::npos) << waited.dump();
    EXPECT_EQ(wait_for_logged_runs(4).at(0), json::parse(R"(["boom","error"])"));
    const json tool_log =
        json::parse(mcp_tool(port, token, "get_execution_log", json::object()), nullptr, false);
    EXPECT_NE(tool_log.dump().find("boom - error"), std::string::npos) << tool_log.dump();

    // The history draws the three outcomes in three colours: yellow, green and red.
    EXPECT_EQ(run(R"JS(
        [...document.querySelectorAll('button')].find((b) => b.textContent === '📋 History').click();
        const rows = await waitFor(() => {
          const found = document.querySelectorAll('[data-testid=history-row]');
          return found.length === 4 ? found : null;
        });
        const hue = (row) => {
          const [r, g] = getComputedStyle(row.querySelector('[data-status]')).backgroundColor.match(/\d+/g).map(Number);
          if (r > 180 && g > 120) return 'yellow';
          return g > r ? 'green' : 'red';
        };
        done([...rows].map(hue));)JS"),
              json::parse(R"(["red","yellow","green","red"])"));
}

}  // namespace
}  // namespace dovrenik
