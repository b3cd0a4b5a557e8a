// The main window under real X input (xdotool) in the real application under Xvfb: keys
// the app injects never work its own hot keys, buttons at a scrolling list's right edge
// take their clicks, a drag out of a dialog keeps it open, and a pause made in the mini
// player shows in the main window.

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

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
namespace fs = std::filesystem;

json key(const char* type, int vk, int delay = 0) {
    return {{"type", type}, {"delay", delay}, {"vk", vk}};
}
json pointer_to(int x, int y, int delay = 0) {
    return {{"type", "mouse_move"}, {"delay", delay}, {"x", x}, {"y", y}};
}

constexpr int f5 = 116;
constexpr int f9 = 120;

class RealInputAppTest : public AppWindowTest {
  protected:
    void start_app() { AppWindowTest::start_app("ja"); }
};

TEST_F(RealInputAppTest, KeysAReplayInjectsNeverWorkTheHotKeysAndARealPressActsOnce) {
    seed_macros({{"ends with F9",
                  json::array({pointer_to(300, 300), key("key_down", f9), key("key_up", f9, 20)})},
                 {"holds F5", json::array({key("key_down", f5), key("key_up", f5, 20), wait_of(300),
                                           pointer_to(37, 41)})}});
    start_app();
    focus();
    ASSERT_EQ(run("window.__keys = []; addEventListener('keydown', (e) => __keys.push(e.code), "
                  "true); done(1);"),
              json(1));

    // Played with the header's Play while the main window has the focus: the injected keys
    // reach the page, and neither start a recording nor stop the playback.
    const auto play = [&](int n, const char* injected) {
        return run(R"JS(
            await app().selectMacro()JS" +
                   json(uuid_of(n)).dump() + R"JS();
            __keys.length = 0;
            // Heard only once registered: the playback starts after that.
            let ended;
            const stopped = new Promise((resolve) => { ended = resolve; });
            const stopListening = await window.__dovrenik.listen('playback_stopped', () => ended());
            (await waitFor(() => [...document.querySelectorAll('button')].find((b) => b.textContent.startsWith('▶ 再生') && !b.disabled))).click();
            await stopped;
            stopListening();
            await waitFor(() => __keys.includes()JS" +
                   json(injected).dump() + R"JS() && !app().isPlaying);
            done([app().isRecording, app().isPlaying]);)JS");
    };
    EXPECT_EQ(play(1, "F9"), json::array({false, false}));
    EXPECT_EQ(play(2, "F5"), json::array({false, false}));
    EXPECT_NE(output_of({"xdotool", "getmouselocation"}).find("x:37 y:41 "), std::string::npos)
        << "the playback holding F5 did not play to its end";

    // A real press of the record key: one recording starts. If a replayed F9 had started
    // one, this press would stop it instead.
    output_of({"xdotool", "key", "--clearmodifiers", "F9"});
    EXPECT_EQ(run("await waitFor(() => app().isRecording);"
                  "done(await window.__dovrenik.invoke('is_recording'));"),
              json(true));
    // The second press, inside the page, stops it and asks for the name, once. Presses of
    // the record key less than half a second apart count as one.
    std::this_thread::sleep_for(600ms);
    output_of({"xdotool", "key", "--clearmodifiers", "F9"});
    EXPECT_EQ(run("await waitFor(() => byTestId('macro-name-prompt') && !app().isRecording);"
                  "done([app().isRecording, await window.__dovrenik.invoke('is_recording')]);"),
              json::array({false, false}));
}

TEST_F(RealInputAppTest, ButtonsAtTheRightEdgeOfLongListsTakeAClickAtTheirCentre) {
    std::vector<std::pair<std::string, json>> library;
    json long_macro = json::array();
    for (int step = 0; step < 3000; ++step) long_macro.push_back(wait_of(step));
    library.emplace_back("a long macro", long_macro);
    for (int n = 1; n < 300; ++n) library.emplace_back(fmt::format("item {:03}", n), json::array());
    seed_macros(library);
    start_app();

    // The ⋯ of the last row the sidebar shows whole; it shows under the pointer.
    const json menu_button = run(R"JS(
        const list = byTestId('library-rows');
        const bottom = list.getBoundingClientRect().bottom;
        const rows = [...list.querySelectorAll('[data-item-id]')].filter((r) => r.getBoundingClientRect().bottom <= bottom);
        const row = rows.at(-1);
        window.__menuOf = row.dataset.itemId;
        done(centre(row.querySelector('button')));)JS");
    ASSERT_TRUE(menu_button.is_array()) << menu_button.dump();
    click_at(menu_button);
    EXPECT_EQ(run("const menu = await waitFor(() => byTestId('item-menu'));"
                  "done(menu.closest('[data-item-id]').dataset.itemId === __menuOf);"),
              json(true));

    // The 🗑 of the last step of the long macro, scrolled into view.
    const json bin = run(R"JS(
        document.body.dispatchEvent(new MouseEvent('mousedown', { bubbles: true }));
        await app().selectMacro()JS" +
                         json(uuid_of(1)).dump() + R"JS();
        const scroller = await waitFor(() => byTestId('macro-steps-scroll'));
        scroller.scrollTop = scroller.scrollHeight;
        const last = await waitFor(() => document.querySelector('[data-testid="step-row"][data-index="2999"]'));
        done(centre(last));)JS");
    ASSERT_TRUE(bin.is_array()) << bin.dump();
    pointer_at(bin);
    const json bin_centre = run(
        "const row = document.querySelector('[data-testid=\"step-row\"][data-index=\"2999\"]');"
        "done(centre(await waitFor(() => { const b = row.querySelector('button[title=\"削除\"]');"
        " return b && b.offsetParent ? b : null; })));");
    ASSERT_TRUE(bin_centre.is_array()) << bin_centre.dump();
    click_at(bin_centre);
    EXPECT_EQ(run("await waitFor(() => byTestId('step-count').textContent === '2999');"
                  "done(app().selectedMacro.events.length);"),
              json(2999));
}

TEST_F(RealInputAppTest, ASliderDraggedPastTheDialogsEdgeLeavesTheDialogOpen) {
    seed_macros({{"one", json::array({wait_of(5)})}});
    start_app();
    const json ends = run(R"JS(
        document.querySelector('button[title="設定"]').click();
        const slider = await waitFor(() => byTestId('find-image-threshold'));
        const panel = byTestId('settings-dialog').querySelector('[role=dialog]').getBoundingClientRect();
        const [x, y] = centre(slider);
        done({ from: [x, y], to: [Math.round(panel.right + 60), y] });)JS");
    ASSERT_TRUE(ends.is_object()) << ends.dump();
    run("window.__lastMove = null; addEventListener('mousemove', (e) => { __lastMove = [e.clientX, "
        "e.clientY]; }, true); done(1);");
    pointer_at(ends["from"]);
    output_of({"xdotool", "mousedown", "1"});
    pointer_at(json::array({ends["from"][0].get<int>() + 20, ends["from"][1]}));
    pointer_at(ends["to"]);
    output_of({"xdotool", "mouseup", "1"});
    // A move after the release: once the page has seen it, it has handled the release and
    // the click that followed it.
    const json after = json::array({ends["to"][0].get<int>() + 5, ends["to"][1]});
    pointer_at(after);
    EXPECT_EQ(
        run("await waitFor(() => JSON.stringify(__lastMove) === " + json(after.dump()).dump() +
            " && app().settings.find_image_threshold === 0.99);"
            "done(byTestId('settings-dialog') !== null);"),
        json(true));
}

TEST_F(RealInputAppTest, APauseFromTheMiniPlayerShowsResumeInTheMainHeader) {
    seed_macros({{"long wait", json::array({wait_of(60000)})}});
    start_app();
    ASSERT_EQ(run(R"JS(
        await app().selectMacro()JS" +
                  json(uuid_of(1)).dump() + R"JS();
        await window.__dovrenik.invoke('open_mini_player');
        (await waitFor(() => [...document.querySelectorAll('button')].find((b) => b.textContent.startsWith('▶ 再生')))).click();
        await waitFor(() => app().isPlaying);
        done(1);)JS"),
              json(1));
    const auto windows = wait_for_windows(app_.pid(), 2);
    ASSERT_EQ(windows.size(), 2u);
    const std::string mini = windows[0].id == window_ ? windows[1].id : windows[0].id;

    // The mini player's pause button, once its poll has seen the playback.
    std::string main_handle;
    json pause_button;
    for (const auto& handle : app_.driver().window_handles()) {
        ASSERT_TRUE(app_.driver().switch_to_window(handle));
        const json label = run("done(window.__dovrenik?.label ?? null);");
        if (label == json("main")) {
            main_handle = handle;
            continue;
        }
        pause_button =
            run("done(centre(await waitFor(() => "
                "document.querySelector('button[title=\"一時停止\"]'))));");
    }
    ASSERT_TRUE(pause_button.is_array()) << pause_button.dump();
    click_at(pause_button, mini);

    ASSERT_TRUE(app_.driver().switch_to_window(main_handle));
    EXPECT_EQ(
        run("const resume = await waitFor(() => [...document.querySelectorAll('button')].find((b) "
            "=> b.textContent.startsWith('▶ 再開')));"
            "done([app().isPaused, await window.__dovrenik.invoke('is_playing')]);"),
        json::array({true, true}));
    run("await app().stopPlayback(); done(1);");
}

TEST_F(RealInputAppTest, ANegativePassCountTypedInTheCustomFieldIsRefusedWithItsReason) {
    seed_macros({{"one", json::array({wait_of(5)})}});
    start_app();
    focus();
    ASSERT_EQ(run(R"JS(
        await app().selectMacro()JS" +
                  json(uuid_of(1)).dump() + R"JS();
        const passes = await waitFor(() => document.querySelector('select[aria-label="繰り返し"]'));
        Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set.call(passes, '__custom__');
        passes.dispatchEvent(new Event('change', { bubbles: true }));
        const field = await waitFor(() => document.querySelector('input[aria-label="繰り返し"]'));
        await waitFor(() => document.activeElement === field);
        done(1);)JS"),
              json(1));
    // Typed over the value the field opens with.
    output_of({"xdotool", "type", "--delay", "50", "--", "-2"});
    output_of({"xdotool", "key", "Return"});
    const json shown = run(R"JS(
        const passes = await waitFor(() => document.querySelector('select[aria-label="繰り返し"]'));
        const chosen = passes.selectedOptions[0].textContent;
        [...document.querySelectorAll('button')].find((b) => b.textContent.startsWith('▶ 再生')).click();
        const error = await waitFor(() => byTestId('run-error'));
        done([chosen, error.textContent.includes('loopCount'), app().isPlaying]);)JS");
    EXPECT_EQ(shown, json::array({"-2×", true, false})) << shown.dump();
}

}  // namespace
}  // namespace dovrenik
