// The library sidebar in the real application under Xvfb, driven through WebDriver: what
// a user does in the sidebar reaches the files of the library, and at the smallest window
// with the widest and the narrowest sidebar, in both languages, the run header, the
// recording area, the menus and the welcome card keep every label on one line inside
// their boxes.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include <fmt/format.h>

#include "app_test_support.hpp"
#include "process_support.hpp"
#include "test_files.hpp"

namespace dovrenik {
namespace {

using test_files::read_file;
using test_files::write_file;

using namespace process_test;
using namespace app_test;
using nlohmann::json;
namespace fs = std::filesystem;

// A missing, empty or half-written file gives a discarded value instead of an exception, and
// `is_object()` and `contains()` answer false on it. That lets a test poll a file while the
// application may still be writing it. Indexing a discarded value by key is an error, so check
// first wherever the file may not be there yet.
json read_json(const fs::path& path) {
    std::ifstream input(path);
    return json::parse(input, nullptr, /*allow_exceptions=*/false);
}

// Pads the number to twelve digits, the length of a UUID's last group: 1 ends in `000000000001`.
// The buffer has one more place for the terminator. The same number gives the same id, so a test
// can name a seeded macro's file without reading the list.
std::string uuid_of(int n) {
    char tail[13];
    std::snprintf(tail, sizeof tail, "%012d", n);
    return std::string("bbbbbbbb-0000-4000-8000-") + tail;
}

// Macro files and their list file, as the stores write them.
void seed_macros(const std::vector<std::pair<std::string, json>>& named_folders) {
    json entries = json::array();
    // Raised before use, so the first macro gets `uuid_of(1)`, the second `uuid_of(2)`. Tests that
    // look up a seeded macro by its number depend on this and on the order of `named_folders`.
    int n = 0;
    for (const auto& [name, folder] : named_folders) {
        const std::string id = uuid_of(++n);
        // `folder` is a json value rather than a string because a macro at the root carries null.
        // The single wait event gives tests something to find intact after the file has been
        // rewritten.
        json macro = {{"version", 1},
                      {"id", id},
                      {"name", name},
                      {"description", ""},
                      {"created_at", "2026-12-01T10:00:00Z"},
                      {"updated_at", "2026-12-01T10:00:00Z"},
                      {"events", json::array({{{"type", "wait"}, {"delay", 5}}})},
                      {"folder", folder},
                      {"coord_origin", nullptr}};
        write_file(config_folder() / "macros" / (id + ".json"), macro.dump(2));
        // The list repeats part of the macro file. `event_count` must match the length of `events`
        // above, and name, folder and time must agree too, or the test starts from a library that
        // contradicts itself.
        entries.push_back({{"id", id},
                           {"name", name},
                           {"event_count", 1},
                           {"updated_at", "2026-12-01T10:00:00Z"},
                           {"folder", folder}});
    }
    write_file(config_folder() / "macros" / "index.json",
               json({{"version", 1}, {"entries", entries}}).dump(2));
}

// Beside the shared kit: finding a text or a library row, and typing into a controlled
// field.
const std::string sidebar_kit = R"JS(
  const byText = (text, selector = 'button, span, div') =>
    [...document.querySelectorAll(selector)].find((e) => e.textContent.trim() === text);
  const rowOf = (name) =>
    [...document.querySelectorAll('[data-item-id]')].find((r) => r.querySelector('span.truncate')?.textContent === name);
  const typeInto = (field, text) => {
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(field, text);
    field.dispatchEvent(new Event('input', { bubbles: true }));
  };
)JS";

// Starting the application is left to each test, because the files must be seeded, and any
// environment changed, before it runs. The order is therefore: SetUp, seeding, `start_app()`, then
// `run()` for steps in the page.
class SidebarAppTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under tests/x11/run-with-x";
        reset_profile({"macros", "scripts"});
    }

    // Returns void because gtest's fatal assertions can only be used in functions that return
    // nothing. The tests find buttons by their Japanese labels, so the page is restarted in that
    // language and the REC tab's label is awaited before any step.
    void start_app() {
        ASSERT_TRUE(app_.start());
        // Japanese texts: an earlier test may have left English behind.
        ASSERT_TRUE(restart_page_past_first_run(
            app_.driver(), "ja",
            "document.querySelector('[data-tab=\"rec\"]')?.textContent.includes('記録')"))
            << "the sidebar did not come back after the reload";
    }

    // `body` is the inside of an asynchronous function: it may await, and it hands its result back
    // by calling `done(...)`, which arrives here as json. Steps that also measure labels call
    // `run_in_page` themselves to add `layout_kit`.
    json run(const std::string& body) { return run_in_page(app_.driver(), sidebar_kit, body); }

    AppUnderTest app_;
};

TEST_F(SidebarAppTest, ARecordingStartedAndStoppedInTheSidebarIsSavedUnderTheAutomaticName) {
    start_app();
    // The answer waits for the stop label, not just for the click, so the pointer movements that
    // follow happen while the page shows a recording in progress.
    ASSERT_EQ(run("(await waitFor(() => byText('記録開始', 'span'))).closest('button').click();"
                  "await waitFor(() => byText('⏹ 記録停止', 'span')); done(1);"),
              json(1));
    // Two separate positions, so the pointer really moves during the recording wherever it stood
    // before.
    output_of({"xdotool", "mousemove", "200", "200"});
    output_of({"xdotool", "mousemove", "240", "260"});
    // Enter is pressed in the name field without typing, which is what asks for the automatic
    // name. No macro was seeded, so the first library row to appear is the new recording, and its
    // id leads to the file checked below.
    const json shown = run(R"JS(
        byText('⏹ 記録停止', 'span').closest('button').click();
        const field = await waitFor(() => document.querySelector('input[placeholder="マクロ名（省略可）"]'));
        press(field, 'Enter');
        const row = await waitFor(() => document.querySelector('[data-item-id]'));
        done({ id: row.dataset.itemId, name: row.querySelector('span.truncate').textContent });)JS");
    ASSERT_TRUE(shown.contains("name")) << shown.dump();
    const std::string name = shown["name"];
    // `regex_match` has to cover the whole name: the prefix, then 12 to 14 digits and nothing
    // after them. The Japanese prefix is compared byte by byte as UTF-8, which works because it is
    // plain literal text in the pattern.
    EXPECT_TRUE(std::regex_match(name, std::regex("マクロ_[0-9]{12,14}"))) << name;

    const json stored =
        read_json(config_folder() / "macros" / (shown["id"].get<std::string>() + ".json"));
    EXPECT_EQ(stored["name"], name);
    const json index = read_json(config_folder() / "macros" / "index.json");
    // Fatal, since the next line reads the first entry and must not do so on an empty list.
    ASSERT_EQ(index["entries"].size(), 1u);
    EXPECT_EQ(index["entries"][0]["name"], name);
}

TEST_F(SidebarAppTest, RenameAndFolderMoveThroughTheItemMenuChangeTheFiles) {
    seed_macros({{"alpha", nullptr}, {"beta", nullptr}});
    start_app();
    // Both fields are filled with spaces around the text. Waiting for a row named exactly `gamma`
    // already requires the trimmed name, and the menu is then opened again through that new row.
    // The folder heading is awaited before `done`, so the files are read only after the page shows
    // the move.
    const json result = run(R"JS(
        const open = async (name) => {
          const row = await waitFor(() => rowOf(name));
          row.querySelector('button[title="メニュー"]').click();
          return waitFor(() => row.querySelector('[data-testid="item-menu"]'));
        };
        let menu = await open('alpha');
        byText('名前を変更', 'span').closest('button').click();
        const field = await waitFor(() => document.querySelector('[data-testid="rename-field"]'));
        typeInto(field, '  gamma  ');
        press(field, 'Enter');
        await waitFor(() => rowOf('gamma'));
        menu = await open('gamma');
        byText('フォルダに移動', 'span').closest('button').click();
        const folderField = await waitFor(() => menu.querySelector('input[placeholder="フォルダ名"]'));
        typeInto(folderField, ' 仕事 ');
        press(folderField, 'Enter');
        await waitFor(() => byText('📁 仕事', 'span'));
        done(rowOf('gamma').dataset.itemId);)JS");
    // If a step in the page fails there may be no id to return; this stops the test before
    // `get<std::string>()` would throw on another type.
    ASSERT_TRUE(result.is_string()) << result.dump();
    const json stored =
        read_json(config_folder() / "macros" / (result.get<std::string>() + ".json"));
    EXPECT_EQ(stored["name"], "gamma");
    EXPECT_EQ(stored["folder"], "仕事");
    // Renaming and moving rewrite the macro's file, and the seeded wait event must survive both.
    EXPECT_EQ(stored["events"].size(), 1u);
    const json index = read_json(config_folder() / "macros" / "index.json");
    ASSERT_EQ(index["entries"].size(), 2u);
    // `alpha` was seeded first, and it must still be first after the rename and the move: changing
    // an entry may not reorder the list.
    EXPECT_EQ(index["entries"][0]["name"], "gamma");
    EXPECT_EQ(index["entries"][0]["folder"], "仕事");
}

TEST_F(SidebarAppTest, DeletingAFolderOfManyItemsMovesEveryOneToTheRootOnDisk) {
    std::vector<std::pair<std::string, json>> items;
    for (int n = 1; n <= 40; ++n) items.push_back({"item " + std::to_string(n), "bulk"});
    // A macro in another folder shows that the deletion touches `bulk` alone. With it the library
    // holds 40 + 1 = 41 macros, the count expected at the end.
    items.push_back({"elsewhere", "keep"});
    seed_macros(items);
    start_app();
    // The page's confirm dialog would wait for a person, so it is replaced by one that agrees at
    // once. The delete button is looked up beside the heading of `bulk`, as other folders have one
    // of their own. `done(1)` follows the click directly and says nothing about the moves being
    // finished.
    const json result = run(R"JS(
        window.confirm = () => true;
        const header = await waitFor(() => byText('📁 bulk', 'span'));
        header.parentElement.querySelector('button[title="フォルダを削除"]').click();
        done(1);)JS");
    ASSERT_EQ(result, json(1));
    // Every set_macro_folder was sent at once; the store must keep each of them. The disk
    // is the judge: the page's list (windowed, and set by whichever listing answers last)
    // may show the end a little before or after the files do.
    const auto moved_out = [] {
        // Read afresh on each call. A list caught in the middle of a write has no readable
        // `entries`, which counts as not finished yet, so the polling goes on instead of failing.
        const json index = read_json(config_folder() / "macros" / "index.json");
        if (!index.contains("entries")) return false;
        for (const json& entry : index["entries"]) {
            if (entry["folder"] == "bulk") return false;
        }
        return true;
    };
    // Waits at most about 90 s (900 × 100 ms) and does not fail by itself when time runs out; the
    // checks below then report which entries stayed behind.
    for (int attempt = 0; attempt < 900 && !moved_out(); ++attempt)
        std::this_thread::sleep_for(100ms);
    const json index = read_json(config_folder() / "macros" / "index.json");
    // Checked before the folders, because an entry lost between overlapping writes would otherwise
    // go unnoticed: the loop below sees only entries that are still listed.
    ASSERT_EQ(index["entries"].size(), 41u);
    for (const json& entry : index["entries"]) {
        // List and macro file are stored separately, so each move has to show in both. An update
        // that reached just one of them fails here.
        const json stored =
            read_json(config_folder() / "macros" / (entry["id"].get<std::string>() + ".json"));
        if (entry["name"] == "elsewhere") {
            EXPECT_EQ(entry["folder"], "keep");
            EXPECT_EQ(stored["folder"], "keep");
        } else {
            // The root is stored as null, not as an empty name.
            EXPECT_TRUE(entry["folder"].is_null()) << entry.dump();
            EXPECT_TRUE(stored["folder"].is_null()) << stored.dump();
        }
    }
}

// A session bus with no services behind it, so no desktop portal answers and the file
// dialogs fall back to the `zenity` that the test puts first on PATH.
class StubDialogEnvironment {
  public:
    // The order matters: the configuration must exist before the daemon reads it, and the
    // environment changes last, once the socket and the stub are in place. Processes inherit the
    // environment at their start, so build this object before starting the application.
    explicit StubDialogEnvironment(const fs::path& folder) : folder_(folder) {
        fs::create_directories(folder_ / "bin");
        fs::create_directories(folder_ / "services");
        // The bus listens on a socket inside the scratch folder, and its service folder is left
        // empty, so it has nothing to start on demand when a client asks for a portal. The policy
        // lets clients own names and send messages freely.
        write_file(folder_ / "bus.conf",
                   "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration "
                   "1.0//EN\" \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                   "<busconfig><type>session</type><listen>unix:path=" +
                       (folder_ / "bus").string() + "</listen><servicedir>" +
                       (folder_ / "services").string() +
                       "</servicedir><policy context=\"default\"><allow send_destination=\"*\" "
                       "eavesdrop=\"true\"/><allow eavesdrop=\"true\"/><allow own=\"*\"/>"
                       "</policy></busconfig>\n");
        // `--nofork` keeps the daemon as the direct child process; otherwise it could detach, and
        // `bus_` would hold a process that has already ended.
        bus_ =
            Child({"dbus-daemon", "--nofork", "--config-file=" + (folder_ / "bus.conf").string()});
        // The socket appears only when the daemon is listening. The wait lasts at most about 60 s
        // (1200 × 50 ms).
        for (int attempt = 0; attempt < 1200 && !fs::exists(folder_ / "bus"); ++attempt)
            std::this_thread::sleep_for(50ms);
        // The stub writes its arguments one per line to `arguments`, then prints `answer`, as the
        // real program prints the chosen path. Without an `answer` file `cat` fails and so does
        // the script, so call `choose()` before a dialog opens. The paths stand in single quotes
        // in the script, so the folder's name must not contain one.
        write_file(folder_ / "bin" / "zenity", "#!/bin/sh\nprintf '%s\\n' \"$@\" >'" +
                                                   (folder_ / "arguments").string() + "'\ncat '" +
                                                   (folder_ / "answer").string() + "'\n");
        // Without the execute bit the search along PATH would pass over the stub.
        fs::permissions(folder_ / "bin" / "zenity", fs::perms::owner_all);
        // Copied into a string at once, because the text behind `getenv` may not outlive the
        // `setenv` below.
        saved_path_ = std::getenv("PATH");
        const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
        saved_bus_ = bus != nullptr ? bus : "";
        // The stub's folder goes in front so it wins over an installed `zenity`; the old PATH
        // stays behind it, since the script still needs `cat`.
        setenv("PATH", ((folder_ / "bin").string() + ":" + saved_path_).c_str(), 1);
        setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (folder_ / "bus").string()).c_str(), 1);
    }
    // Tests share one process, so the old values go back for those that run later. An application
    // already running keeps the environment it was started with.
    ~StubDialogEnvironment() {
        setenv("PATH", saved_path_.c_str(), 1);
        setenv("DBUS_SESSION_BUS_ADDRESS", saved_bus_.c_str(), 1);
    }
    // The answer stays until it is replaced. The export test relies on that: one call serves both
    // the save dialog and the later open dialog, which therefore picks the file just written.
    void choose(const fs::path& path) { write_file(folder_ / "answer", path.string() + "\n"); }
    // The arguments of the last dialog, one a line.
    std::string last_arguments() const { return read_file(folder_ / "arguments"); }

  private:
    fs::path folder_;
    // Assigned in the constructor's body rather than its initializer list, as the daemon needs
    // `bus.conf` to be written first.
    Child bus_;
    std::string saved_path_;
    std::string saved_bus_;
};

TEST_F(SidebarAppTest, ExportWithAStubDialogWritesABackupThatImportsBack) {
    seed_macros({{"alpha", "work"}, {"beta", nullptr}});
    const fs::path scratch = fs::path(std::getenv("HOME")) / "stub-dialog";
    // Must come before `start_app()`, so that the application starts with the private bus and the
    // stub on its PATH.
    StubDialogEnvironment dialogs(scratch);
    const fs::path backup = scratch / "backup.json";
    dialogs.choose(backup);
    start_app();

    const json exported = run(R"JS(
        await waitFor(() => rowOf('alpha'));
        document.querySelector('button[title="その他"]').click();
        (await waitFor(() => byText('📤 エクスポート', 'button'))).click();
        const toast = await waitFor(() => document.querySelector('[data-testid="toast"]'), 20000);
        done(toast.textContent);)JS");
    // Two macros were seeded and no scripts, hence 2 and 0.
    EXPECT_EQ(exported, json("✓ マクロ2件 / SCR0件 エクスポート完了"));
    // The page names the dialog and its filter in its language; it starts at home.
    const std::string arguments = dialogs.last_arguments();
    // The line breaks at both ends require the title to be one whole argument, not a part of a
    // longer one.
    EXPECT_NE(arguments.find("\n--title=バックアップをエクスポート\n"), std::string::npos)
        << arguments;
    EXPECT_NE(arguments.find("\n--file-filter=dovrenik バックアップ | *.json"), std::string::npos)
        << arguments;
    // Only the beginning is compared: the folder and the fixed part of the suggested name. What
    // follows `dovrenik_backup_` is left open.
    EXPECT_NE(
        arguments.find("\n--filename=" + std::string(std::getenv("HOME")) + "/dovrenik_backup_"),
        std::string::npos)
        << arguments;
    const json document = read_json(backup);
    ASSERT_TRUE(document.is_object()) << "no backup at " << backup;
    EXPECT_EQ(document["app"], "dovrenik");
    ASSERT_EQ(document["macros"].size(), 2u);

    // One macro goes away; a merge brings it back and skips the one still there.
    const std::string alpha_id = uuid_of(1);
    // Deleted through the application's own command rather than the sidebar. The missing file is
    // then confirmed, so that finding it again later can only be the work of the import.
    EXPECT_EQ(app_.driver().invoke("delete_macro", {{"id", alpha_id}}), json({{"ok", nullptr}}));
    ASSERT_FALSE(fs::exists(config_folder() / "macros" / (alpha_id + ".json")));
    // The toast of the export may still be on the page, so the wait accepts only one that speaks
    // of an import. No new `choose()` is needed, as the stub still answers with the backup's path.
    const json imported = run(R"JS(
        document.querySelector('button[title="その他"]').click();
        (await waitFor(() => byText('📥 インポート', 'button'))).click();
        (await waitFor(() => byText('マージ', 'button'))).click();
        const toast = await waitFor(() => {
          const line = document.querySelector('[data-testid="toast"]');
          return line && line.textContent.includes('インポート') ? line : null;
        }, 20000);
        done(toast.textContent);)JS");
    // `alpha` was deleted and comes back, which makes the 1 imported; `beta` is still in the
    // library, which makes the 1 skipped.
    EXPECT_EQ(imported, json("✓ マクロ1件 / SCR0件 インポート完了 (1件スキップ)"));
    const json restored = read_json(config_folder() / "macros" / (alpha_id + ".json"));
    EXPECT_EQ(restored["name"], "alpha");
    EXPECT_EQ(restored["folder"], "work");
}

// Beside the sidebar kit: what a box shows of its labels. Each element with text of its
// own is measured: `wrapped` when its text takes a second line, `outside` when its box
// crosses the box it must lie in, `cut` when its text overflows its box and no tooltip
// holds the whole text.
const std::string layout_kit = R"JS(
  const labelsOf = (root) => [...root.querySelectorAll('*')].filter((e) =>
    e.tagName !== 'OPTION' && e.getClientRects().length > 0 &&
    [...e.childNodes].some((n) => n.nodeType === 3 && n.textContent.trim()));
  const wrapped = (element) => {
    const range = document.createRange();
    range.selectNodeContents(element);
    const rects = [...range.getClientRects()].filter((r) => r.width > 0);
    return rects.length > 0 && rects.some((r) => r.top >= rects[0].bottom - 1);
  };
  const within = (inner, outer) => inner.left >= outer.left - 0.5 && inner.right <= outer.right + 0.5 &&
    inner.top >= outer.top - 0.5 && inner.bottom <= outer.bottom + 0.5;
  const windowBox = () => ({ left: 0, top: 0, right: innerWidth, bottom: innerHeight });
  const faults = (root, bounds = root.getBoundingClientRect()) => labelsOf(root).flatMap((e) => {
    const text = e.textContent.trim();
    const found = [];
    if (wrapped(e)) found.push(`wrapped: ${text}`);
    if (!within(e.getBoundingClientRect(), bounds)) found.push(`outside: ${text}`);
    if (e.scrollWidth > e.clientWidth + 1 && !(e.closest('[title]')?.title ?? '').includes(text)) {
      found.push(`cut: ${text}`);
    }
    return found;
  });
)JS";

TEST_F(SidebarAppTest, LabelsKeepOneLineAndMenusTheWindowAtTheSmallestSize) {
    seed_macros({{"a macro with a rather long name for a narrow column", "Reports"}});
    start_app();
    const auto windows = wait_for_windows(app_.pid(), 1);
    ASSERT_EQ(windows.size(), 1u);
    const std::string window = windows[0].id;
    // Dumped as json, the id comes with its quotes and can be placed in the script as a string
    // literal.
    const std::string macro_id = json(uuid_of(1)).dump();

    for (const char* lang : {"ja", "en"}) {
        // With the two languages this makes four rounds. A 400 px sidebar leaves 300 px of the 700
        // px window to the run header; a 160 px one squeezes the sidebar's own labels and menus
        // instead.
        for (const int sidebar : {400, 160}) {
            SCOPED_TRACE(fmt::format("{} with a {} px sidebar", lang, sidebar));
            // Stored before the restart below, so that the page finds the width when it loads
            // again.
            ASSERT_EQ(run("localStorage.setItem('dovrenik_sidebar_width', '" +
                          std::to_string(sidebar) + "'); done(1);"),
                      json(1));
            // Readiness is judged by a library row rather than a label, so the same condition
            // serves both languages.
            ASSERT_TRUE(restart_page_past_first_run(
                app_.driver(), lang, "document.querySelector('[data-item-id]') !== null"));
            // `--sync` waits for the X window only. The page learns its new size a little later,
            // so the next step waits until it reports 700 × 500 itself; measuring earlier could
            // use the old layout.
            output_of({"xdotool", "windowsize", "--sync", window, "700", "500"});
            ASSERT_EQ(
                run("await waitFor(() => innerWidth === 700 && innerHeight === 500); done(1);"),
                json(1));

            // The run header, over a macro and over the welcome card.
            const json header = run_in_page(
                app_.driver(), sidebar_kit + layout_kit,
                "await window.__dovrenikInspect.appState().selectMacro(" + macro_id + R"JS();
                const bar = await waitFor(() => document.querySelector('[data-testid="run-header"]'));
                await waitFor(() => document.querySelector('[data-testid="step-count"]'));
                done({ height: Math.round(bar.getBoundingClientRect().height), faults: faults(bar) });)JS");
            // The height is rounded to whole pixels before it is compared, so 48.3 passes and a
            // header grown by a second line does not. An empty list means that no label wrapped,
            // left the header's box or was cut without a tooltip. The order of the keys has no
            // effect on the comparison.
            EXPECT_EQ(header, json({{"height", 48}, {"faults", json::array()}}));

            // The REC tab's recording area idle, recording and paused.
            const json recording = run_in_page(app_.driver(), sidebar_kit + layout_kit, R"JS(
                const state = window.__dovrenikInspect.appState();
                const area = (selector) => waitFor(() => document.querySelector(selector));
                const seen = { idle: faults(await area('[data-testid="recording-start"]')) };
                await state.startRecording();
                seen.recording = faults(await area('[data-testid="recording-controls"]'));
                await state.pauseRecording();
                await area('[data-testid="recording-controls"] .text-yellow-300');
                seen.paused = faults(await area('[data-testid="recording-controls"]'));
                await state.cancelRecording();
                await area('[data-testid="recording-start"]');
                done(seen);)JS");
            // The script cancels the recording and waits for the start button, so the following
            // steps and the next round begin from the idle state.
            EXPECT_EQ(recording, json({{"idle", json::array()},
                                       {"paused", json::array()},
                                       {"recording", json::array()}}));

            // The row menu and its folder page, and the top bar's menu: inside the window,
            // the list never scrolled sideways.
            const json menus = run_in_page(app_.driver(), sidebar_kit + layout_kit, R"JS(
                const seen = [];
                const check = async (name) => {
                  const menu = await waitFor(() => document.querySelector(name));
                  await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
                  const box = menu.getBoundingClientRect();
                  // Each control is seen at both its ends, not hidden by a column that clips.
                  const hidden = [...menu.querySelectorAll('button, input')].filter((control) => {
                    const r = control.getBoundingClientRect();
                    const y = r.top + r.height / 2;
                    return ![r.left + 2, r.right - 2].every((x) => menu.contains(document.elementFromPoint(x, y)));
                  }).map((control) => control.textContent || control.placeholder);
                  seen.push({ menu: name, inside: within(box, windowBox()), faults: faults(menu).concat(hidden) });
                  return menu;
                };
                const row = document.querySelector('[data-item-id]');
                row.querySelector('button[title]').click();
                const menu = await check('[data-testid="item-menu"]');
                // Its folder page, with the field and the create button.
                [...menu.querySelectorAll('button')].find((b) => b.textContent.includes('📁')).click();
                await waitFor(() => menu.querySelector('input'));
                await check('[data-testid="item-menu"]');
                const list = document.querySelector('[data-testid="library-rows"]');
                const sideways = list.scrollWidth > list.clientWidth;
                document.body.dispatchEvent(new MouseEvent('mousedown', { bubbles: true }));
                document.body.dispatchEvent(new PointerEvent('pointerdown', { bubbles: true }));
                await waitFor(() => !document.querySelector('[data-testid="item-menu"]'));
                document.querySelector('button[title="その他"], button[title="More"]').click();
                await check('[data-testid="more-menu"]');
                done({ sideways, seen });)JS");
            // One entry per `check` call, in order: the row menu, the same menu on its folder
            // page, the top bar's menu. `faults` also names controls that are covered or clipped
            // near their left or right end, even when their labels fit. `sideways` is read while
            // the folder page is open, when the menu could widen the list.
            const json inside_the_window = json::parse(R"({"sideways": false, "seen": [
                {"menu": "[data-testid=\"item-menu\"]", "inside": true, "faults": []},
                {"menu": "[data-testid=\"item-menu\"]", "inside": true, "faults": []},
                {"menu": "[data-testid=\"more-menu\"]", "inside": true, "faults": []}]})");
            EXPECT_EQ(menus, inside_the_window) << menus.dump();

            // The welcome card with nothing selected.
            const json welcome = run_in_page(app_.driver(), sidebar_kit + layout_kit, R"JS(
                document.body.dispatchEvent(new MouseEvent('mousedown', { bubbles: true }));
                document.body.dispatchEvent(new PointerEvent('pointerdown', { bubbles: true }));
                await waitFor(() => !document.querySelector('[data-testid="more-menu"]'));
                byText('dovrenik', 'button').click();
                const card = await waitFor(() => document.querySelector('[data-testid="welcome-card"]'));
                const bar = document.querySelector('[data-testid="run-header"]');
                done({ card: faults(card), header: faults(bar) });)JS");
            // The previous menu is closed first, so that it cannot lie over the card. The header
            // is measured again because it stays on the page with nothing selected and shows other
            // contents than with a macro.
            EXPECT_EQ(welcome, json({{"card", json::array()}, {"header", json::array()}}));
        }
    }
}

}  // namespace
}  // namespace dovrenik
