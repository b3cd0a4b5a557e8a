// The main window under real X input (xdotool) in the real application under Xvfb: keys
// the app injects never work its own hot keys, buttons at a scrolling list's right edge
// take their clicks, a drag out of a dialog keeps it open, the mini player shows its own
// pauses and the pause hot key's, no hot key acts while the settings capture a key, a key
// the capture refuses is stored nowhere, and a run started with unsaved text runs the
// stored text, each run logged once.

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

using test_files::write_file;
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

// A script file and its list file, as the store writes them.
void seed_script(const std::string& id, const std::string& name, const std::string& content) {
    const json script = {{"id", id},
                         {"name", name},
                         {"description", ""},
                         {"content", content},
                         {"created_at", "2026-12-01T10:00:00Z"},
                         {"updated_at", "2026-12-01T10:00:00Z"},
                         {"folder", nullptr}};
    write_file(config_folder() / "scripts" / (id + ".json"), script.dump());
    write_file(config_folder() / "scripts" / "index.json",
               json({{"entries", json::array({{{"id", id},
                                               {"name", name},
                                               {"updated_at", "2026-12-01T10:00:00Z"},
                                               {"folder", nullptr}}})}})
                   .dump());
}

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

// The mini player keeps its own paused display: a pause made with its own button or with
// the pause hot key shows there, one made with the main window's header does not.
TEST_F(RealInputAppTest, TheMiniPlayerShowsItsOwnAndTheHotKeysPausesNotTheMainHeaders) {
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
    std::string main_handle;
    std::string mini_handle;
    for (const auto& handle : app_.driver().window_handles()) {
        ASSERT_TRUE(app_.driver().switch_to_window(handle));
        const bool main = run("done(window.__dovrenik?.label ?? null);") == json("main");
        (main ? main_handle : mini_handle) = handle;
    }
    ASSERT_FALSE(main_handle.empty());
    ASSERT_FALSE(mini_handle.empty());
    const auto in_mini = [&](const std::string& body) {
        EXPECT_TRUE(app_.driver().switch_to_window(mini_handle));
        return run(body);
    };
    const auto in_main = [&](const std::string& body) {
        EXPECT_TRUE(app_.driver().switch_to_window(main_handle));
        return run(body);
    };
    // The mini player's label once it reads `text`, and the title of its first button.
    const auto mini_shows = [&](const std::string& text) {
        return in_mini("await waitFor(() => byTestId('mini-status').textContent === " +
                       json("dovrenik — " + text).dump() +
                       "); done(document.querySelector('button').title);");
    };
    const auto main_button = [&](const std::string& start) {
        return in_main(
            "done(centre(await waitFor(() => [...document.querySelectorAll('button')]"
            ".find((b) => b.textContent.startsWith(" +
            json(start).dump() + ")))));");
    };
    // Counts the poll rounds the mini player sends, as its bridge writes each call
    // ([token, command, arguments]) before posting it.
    ASSERT_EQ(in_mini(R"JS(
        window.__polls = 0;
        const write = JSON.stringify;
        JSON.stringify = function (value, ...rest) {
          if (Array.isArray(value) && value.length === 3 && value[1] === 'is_playing') window.__polls += 1;
          return write.call(this, value, ...rest);
        };
        done(1);)JS"),
              json(1));
    EXPECT_EQ(mini_shows("再生中"), json("一時停止"));

    // Its own button, pressed for real.
    click_at(in_mini("done(centre(document.querySelector('button[title=\"一時停止\"]')));"), mini);
    EXPECT_EQ(mini_shows("一時停止"), json("再開"));
    click_at(in_mini("done(centre(document.querySelector('button[title=\"再開\"]')));"), mini);
    EXPECT_EQ(mini_shows("再生中"), json("一時停止"));

    // The main window's header: paused there, still playing here after two more polls.
    click_at(main_button("⏸ 一時停止"));
    EXPECT_TRUE(main_button("▶ 再開").is_array());
    EXPECT_EQ(
        in_mini("const seen = window.__polls; await waitFor(() => window.__polls >= seen + 2);"
                "done(byTestId('mini-status').textContent);"),
        json("dovrenik — 再生中"));
    click_at(main_button("▶ 再開"));
    EXPECT_TRUE(main_button("⏸ 一時停止").is_array());

    // The pause hot key, pressed while the mini player has the focus: both windows show it.
    focus(mini);
    output_of({"xdotool", "key", "F6"});
    EXPECT_EQ(mini_shows("一時停止"), json("再開"));
    EXPECT_EQ(in_main("await waitFor(() => app().isPaused); done(1);"), json(1));
    output_of({"xdotool", "key", "F6"});
    EXPECT_EQ(mini_shows("再生中"), json("一時停止"));
    EXPECT_EQ(in_main("await waitFor(() => !app().isPaused); done(1);"), json(1));
    in_main("await app().stopPlayback(); done(1);");
    EXPECT_EQ(mini_shows("待機中"), json("閉じる"));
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

TEST_F(RealInputAppTest, NoHotKeyActsWhileTheRecordSlotCapturesAndTheyActAgainAfter) {
    seed_macros({{"one", json::array({wait_of(5)})}});
    start_app();
    focus();
    // Every toggle the native side sends is counted.
    ASSERT_EQ(run(R"JS(
        window.__toggles = { record: 0, pause: 0 };
        await window.__dovrenik.listen('recording_toggle_requested', () => { __toggles.record += 1; });
        await window.__dovrenik.listen('pause_toggle_requested', () => { __toggles.pause += 1; });
        document.querySelector('button[title="設定"]').click();
        (await waitFor(() => byTestId('hotkey-record'))).click();
        await waitFor(() => byTestId('hotkey-record').dataset.suspended === 'true');
        done(byTestId('hotkey-record').textContent.includes('キーを押す'));)JS"),
              json(true));

    // The record key pressed for real while its slot captures: taken as the slot's key,
    // and no recording starts.
    output_of({"xdotool", "key", "--clearmodifiers", "F9"});
    ASSERT_EQ(run(R"JS(
        await waitFor(() => !byTestId('hotkey-record').dataset.suspended
          && !byTestId('hotkey-record').textContent.includes('キーを押す'));
        byTestId('settings-dialog').querySelector('button[aria-label="✕"]').click();
        await waitFor(() => !byTestId('settings-dialog'));
        done(byTestId('settings-message')?.textContent ?? null);)JS"),
              json(nullptr));
    // The pause key after it: once its toggle is in, the listener has handled the F9 before.
    output_of({"xdotool", "key", "--clearmodifiers", "F6"});
    EXPECT_EQ(run("await waitFor(() => __toggles.pause === 1);"
                  "done([__toggles.record, app().isRecording, "
                  "await window.__dovrenik.invoke('is_recording')]);"),
              json::array({0, false, false}));

    // The dialog closed, the record key acts again.
    output_of({"xdotool", "key", "--clearmodifiers", "F9"});
    EXPECT_EQ(run("await waitFor(() => app().isRecording);"
                  "done([__toggles.record, await window.__dovrenik.invoke('is_recording')]);"),
              json::array({1, true}));
    run("await window.__dovrenik.invoke('stop_recording', { name: 'after the capture' }); "
        "done(1);");
}

// Keys the capture refuses, pressed for real: the right Super and right Alt keys as
// xdotool presses them, the left key of the pair held down first. Each shows its code and
// leaves the slot and settings.json as they were; a modifier pressed alone is then saved.
TEST_F(RealInputAppTest, AKeyTheCaptureRefusesLeavesTheSlotAndTheSettingsFileAsTheyWere) {
    seed_macros({{"one", json::array({wait_of(5)})}});
    start_app();
    focus();
    ASSERT_EQ(run(R"JS(
        document.querySelector('button[title="設定"]').click();
        await waitFor(() => byTestId('hotkey-record'));
        done(1);)JS"),
              json(1));
    const auto capture = [&](const char* slot) {
        return run("const slot = " + json(slot).dump() + R"JS(;
            byTestId(`hotkey-${slot}`).click();
            await waitFor(() => byTestId(`hotkey-${slot}`).dataset.suspended === 'true');
            done(1);)JS");
    };
    for (const auto& [key, code] :
         {std::pair{"Super_R", "OSRight"}, std::pair{"Alt_R", "AltRight"}}) {
        ASSERT_EQ(capture("record"), json(1));
        output_of({"xdotool", "key", key});
        const json refused = run(R"JS(
            await waitFor(() => !byTestId('hotkey-record').textContent.includes('キーを押す')
              && byTestId('settings-message'));
            done([byTestId('settings-message').textContent, byTestId('hotkey-record').textContent,
                  app().settings.record_hotkey]);)JS");
        EXPECT_EQ(refused, json::array({fmt::format("未対応のキー: {}", code), "F9", "F9"}))
            << key << ": " << refused.dump();
    }
    // The left Ctrl key alone, into the pause slot. The slot shows it once its setter has
    // written the file, after any save the refused keys had sent before it.
    ASSERT_EQ(capture("pause"), json(1));
    output_of({"xdotool", "key", "Control_L"});
    ASSERT_EQ(run("await waitFor(() => byTestId('hotkey-pause').textContent === 'CTRL'); done(1);"),
              json(1));
    const json stored =
        json::parse(test_files::read_file(config_folder() / "settings.json"), nullptr, false);
    ASSERT_TRUE(stored.is_object());
    EXPECT_EQ(stored.value("pause_hotkey", ""), "CTRL") << stored.dump();
    EXPECT_EQ(stored.value("record_hotkey", ""), "F9") << stored.dump();
}

// Run and the play key run the stored script: text the editor holds unsaved is neither
// saved nor run, and stays there with its unsaved mark.
TEST_F(RealInputAppTest, ARunWithUnsavedTextRunsTheStoredTextAndEachRunIsLoggedOnce) {
    // A macro too: the page is ready once the REC tab lists it.
    seed_macros({{"one", json::array({wait_of(5)})}});
    const std::string id = uuid_of(100);
    seed_script(id, "typed here", "PRINT stored");
    start_app();
    ASSERT_EQ(run("await app().selectScript(" + json(id).dump() + R"JS();
        const content = await waitFor(() => document.querySelector('.cm-content'));
        await waitFor(() => content.textContent === 'PRINT stored');
        window.__stops = [];
        await window.__dovrenik.listen('script_stopped', () => __stops.push(1));
        done(1);)JS"),
              json(1));
    focus();
    ASSERT_EQ(run("document.querySelector('.cm-content').focus();"
                  "done(document.activeElement.classList.contains('cm-content'));"),
              json(true));
    // After the `runs`-th run's end, once the console shows a line of each run (each text
    // prints one; the console draws its lines after the end event may have come): the
    // console's lines, the editor's text, its unsaved mark and its error lines.
    const auto after_run = [this](int runs) {
        const std::string count = std::to_string(runs);
        return run(
            "const lines = () => [...(byTestId('print-console')?.querySelectorAll("
            "'.whitespace-pre-wrap') ?? [])];"
            "await waitFor(() => __stops.length === " +
            count + " && lines().length === " + count +
            R"JS( && !app().isScriptRunning && document.querySelector('.cm-content'));
            const printed = lines();
            done([printed.map((line) => line.textContent), document.querySelector('.cm-content').textContent,
                  app().scriptContentDirty, document.querySelectorAll('[data-testid="script-errors"] li').length]);)JS");
    };
    const auto stored = [&id] { return driver_call("load_script", {{"id", id}})["content"]; };

    // A text the parser refuses, run with ▶ Run: the stored text runs, the typed one stays
    // with its errors.
    output_of({"xdotool", "key", "--clearmodifiers", "ctrl+a"});
    output_of({"xdotool", "type", "--delay", "30", "PRUNT x"});
    ASSERT_EQ(run("await waitFor(() => document.querySelector('.cm-content').textContent === "
                  "'PRUNT x' && document.querySelector('[data-testid=\"script-errors\"] li'));"
                  "done(1);"),
              json(1));
    run(R"JS([...document.querySelectorAll('button')].find((b) => b.textContent.startsWith('▶ 実行')).click(); done(1);)JS");
    EXPECT_EQ(after_run(1), json::array({json::array({"stored"}), "PRUNT x", true, 1}));
    EXPECT_EQ(stored(), "PRINT stored");
    EXPECT_EQ(run("done(byTestId('run-error')?.textContent ?? null);"), json(nullptr));

    // A text that parses, run with the play key: the stored text runs again.
    output_of({"xdotool", "key", "--clearmodifiers", "ctrl+a"});
    output_of({"xdotool", "type", "--delay", "30", "PRINT typed"});
    ASSERT_EQ(run("await waitFor(() => document.querySelector('.cm-content').textContent === "
                  "'PRINT typed' && !byTestId('script-errors')?.querySelector('li')); done(1);"),
              json(1));
    output_of({"xdotool", "key", "--clearmodifiers", "F5"});
    EXPECT_EQ(after_run(2),
              json::array({json::array({"stored", "stored"}), "PRINT typed", true, 0}));
    EXPECT_EQ(stored(), "PRINT stored");

    // One more with ▶ Run: three runs, three entries.
    run(R"JS((await waitFor(() => [...document.querySelectorAll('button')].find((b) => b.textContent.startsWith('▶ 実行') && !b.disabled))).click(); done(1);)JS");
    EXPECT_EQ(after_run(3)[0].size(), 3u);
    const json logged = run(R"JS(
        // An entry of its own after the runs' entries: once it is listed, so are they.
        await window.__dovrenik.invoke('add_log_entry', { name: 'marker', targetType: 'macro', status: 'ok' });
        let entries = [];
        while (!entries.some((entry) => entry.name === 'marker')) {
          entries = await window.__dovrenik.invoke('list_log_entries', { limit: 100 });
        }
        done(entries.filter((entry) => entry.name !== 'marker').map((entry) => [entry.name, entry.target_type]));)JS");
    EXPECT_EQ(logged, json::array({json::array({"typed here", "script"}),
                                   json::array({"typed here", "script"}),
                                   json::array({"typed here", "script"})}))
        << logged.dump();
}

}  // namespace
}  // namespace dovrenik
