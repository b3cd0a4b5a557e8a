// The settings, scheduler and template-capture dialogs in the real application under Xvfb,
// driven through WebDriver: what the user does in them reaches the files, the scheduler
// and the image search.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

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

// The id ties the pieces together: it names the macro's file, stands in the index entry, is the
// option chosen in the schedule dialog and is expected back as target_id. The page script repeats
// it as a literal, so both must change together.
const std::string macro_id = "cccccccc-0000-4000-8000-000000000001";

// Parsing does not throw here. Text that is not valid JSON, such as a file caught half written,
// gives a discarded value for which is_array() is false, so a polling loop simply tries again.
json read_json(const fs::path& path) { return json::parse(read_file(path), nullptr, false); }

// Call it before start_app, so that the files are in place when the application comes up. The
// macro holds a single wait event, so running it moves no pointer and presses no key on the shared
// display.
void seed_macro() {
    const json macro = {{"version", 1},
                        {"id", macro_id},
                        {"name", "scheduled clicks"},
                        {"description", ""},
                        {"created_at", "2026-12-01T10:00:00Z"},
                        {"updated_at", "2026-12-01T10:00:00Z"},
                        {"events", json::array({{{"type", "wait"}, {"delay", 5}}})},
                        {"folder", nullptr},
                        {"coord_origin", nullptr}};
    write_file(config_folder() / "macros" / (macro_id + ".json"), macro.dump(2));
    // The index repeats part of the macro and has to agree with it: the same id, name and time,
    // and an event_count of 1 for its one event.
    const json entry = {{"id", macro_id},
                        {"name", "scheduled clicks"},
                        {"event_count", 1},
                        {"updated_at", "2026-12-01T10:00:00Z"},
                        {"folder", nullptr}};
    write_file(config_folder() / "macros" / "index.json",
               json({{"version", 1}, {"entries", json::array({entry})}}).dump(2));
}

// A picture no desktop shows by chance: coloured squares of a few sizes, as a binary PPM.
std::string pattern_ppm(int width, int height) {
    // A binary PPM has a short text header with P6, the size and the highest value, followed by
    // three raw bytes per pixel in the order red, green, blue.
    std::string data = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Red takes just two values, in tiles 7 wide and 11 high: x = 0 gives 20 and x = 7
            // gives 230. The capture test counts exactly these numbers, so they must change
            // together.
            data.push_back(static_cast<char>((x / 7 + y / 11) % 2 ? 230 : 20));
            // Green rises from left to right, which gives the picture its many colours: with a
            // width of 160, x = 80 gives 20400 / 160 = 127.
            data.push_back(static_cast<char>((x * 255) / width));
            // The operators % and * rank equally and are applied from the left, so this is a
            // remainder of 0, 1 or 2 times 110, that is 0, 110 or 220.
            data.push_back(static_cast<char>((x / 13 + y / 5) % 3 * 110));
        }
    }
    return data;
}

// The pattern of 160×120 shown by an image viewer at `geometry`; `id` is its window, or
// empty when it did not appear or was never drawn. The limits only bound a hang.
struct PatternWindow {
    PatternWindow(const std::string& title, const std::string& geometry)
        : viewer(start_viewer(title, geometry)) {
        // The window is held in a local until it has been drawn, so a filled id tells the caller
        // both that the window exists and that its picture is visible.
        std::string found;
        for (int attempt = 0; attempt < 900 && found.empty(); ++attempt) {
            found = output_of({"xdotool", "search", "--name", title});
            if (found.empty()) std::this_thread::sleep_for(100ms);
        }
        // The search prints one window per line and the first is taken. With no line break, find
        // gives npos and substr keeps the whole text.
        found = found.substr(0, found.find('\n'));
        if (found.empty()) return;
        // Drawn: the pattern's many colours, where the window's empty background has one.
        for (int attempt = 0; attempt < 900 && id.empty(); ++attempt) {
            if (colours_shown(found) > 20)
                id = found;
            else
                std::this_thread::sleep_for(100ms);
        }
    }

    // Static because it is called from the initializer list, before the members are built. It
    // writes the picture first, so the file exists by the time the viewer is started with the
    // command line returned here.
    static std::vector<std::string> start_viewer(const std::string& title,
                                                 const std::string& geometry) {
        const fs::path picture = fs::path(std::getenv("HOME")) / (title + ".ppm");
        write_file(picture, pattern_ppm(160, 120));
        return {"display", "-title", title, "-geometry", geometry, picture.string()};
    }

    Child viewer;
    std::string id;
};

// Beside the shared kit: a controlled field set as typing would, and an entry of the
// "その他" menu opened.
const std::string dialog_kit = R"JS(
  const byTestId = (id) => document.querySelector(`[data-testid="${id}"]`);
  const setValue = (field, text) => {
    const prototype = field instanceof HTMLSelectElement ? HTMLSelectElement.prototype : HTMLInputElement.prototype;
    Object.getOwnPropertyDescriptor(prototype, 'value').set.call(field, text);
    field.dispatchEvent(new Event(field instanceof HTMLSelectElement ? 'change' : 'input', { bubbles: true }));
  };
  const openMore = async (entry) => {
    document.querySelector('button[title="その他"]').click();
    (await waitFor(() => [...document.querySelectorAll('[data-testid="more-menu"] button')]
      .find((b) => b.textContent.includes(entry)))).click();
  };
)JS";

class DialogsAppTest : public ::testing::Test {
  protected:
    // The saved files these tests look at are cleared before each one, so a test can expect
    // exactly one schedule or one image.
    void SetUp() override {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under tests/x11/run-with-x";
        reset_profile({"macros", "images", "schedules.json", "execution_log.json"});
    }

    // Kept apart from SetUp because some tests have to write files or place a window before the
    // application starts. The button it waits for is the one openMore clicks, so the kit can be
    // used as soon as this has succeeded.
    void start_app() {
        ASSERT_TRUE(app_.start());
        ASSERT_TRUE(restart_page_past_first_run(
            app_.driver(), "ja", "document.querySelector('button[title=\"その他\"]') !== null"))
            << "the page did not come back after the reload";
    }

    // Puts the dialog kit in front of the script, so a body can use byTestId, setValue and
    // openMore. What the body passes to done becomes the result.
    json run(const std::string& body) { return run_in_page(app_.driver(), dialog_kit, body); }

    AppUnderTest app_;
};

TEST_F(DialogsAppTest, APortOutsideTheRangeIsRefusedAndLeavesTheSettingsFileAsItWas) {
    start_app();
    // Read after the start, so that anything the application writes while starting does not count
    // as a change.
    const std::string before = read_file(config_folder() / "settings.json");
    // Port 80 lies below the lower limit of 1024. Enter submits the field, and the message line
    // appearing shows that the value has been judged before the file is compared.
    const json shown = run(R"JS(
        document.querySelector('button[title="設定"]').click();
        const field = await waitFor(() => byTestId('mcp-port'));
        setValue(field, '80');
        press(field, 'Enter');
        const line = await waitFor(() => byTestId('mcp-port-message'));
        done(line.textContent);)JS");
    EXPECT_EQ(shown, json("ポート番号は 1024〜65535 の範囲で入力してください"));
    std::this_thread::sleep_for(300ms);  // a bounded look for a save that should not come
    EXPECT_EQ(read_file(config_folder() / "settings.json"), before);
}

TEST_F(DialogsAppTest, AScheduleCreatedInTheDialogIsStoredAndFires) {
    // The schedule needs a macro to point at. The page script waits for the option with this id
    // before it selects it, because a select set to a value it has no option for ends up with
    // nothing chosen. It builds the run time from local time in the form 2026-12-01T09:05, adding
    // 1 to the month because getMonth counts from 0.
    seed_macro();
    start_app();
    // The run time is the current minute, already begun, so the scheduler's next check
    // finds it due.
    const json added = run(R"JS(
        await openMore('スケジューラ');
        (await waitFor(() => byTestId('schedule-new'))).click();
        setValue(await waitFor(() => byTestId('schedule-name')), '夜間');
        await waitFor(() => byTestId('schedule-target').querySelector('option[value="cccccccc-0000-4000-8000-000000000001"]'));
        setValue(byTestId('schedule-target'), 'cccccccc-0000-4000-8000-000000000001');
        const now = new Date();
        const pad = (n) => String(n).padStart(2, '0');
        setValue(byTestId('schedule-run-time'),
          `${now.getFullYear()}-${pad(now.getMonth() + 1)}-${pad(now.getDate())}T${pad(now.getHours())}:${pad(now.getMinutes())}`);
        byTestId('schedule-add').click();
        const row = await waitFor(() => byTestId('schedule-row'));
        done(row.textContent);)JS");
    // The script gives the text of the new row. Anything else means it did not get that far, and
    // the dump shows what came back instead.
    ASSERT_TRUE(added.is_string()) << added.dump();
    EXPECT_NE(added.get<std::string>().find("夜間"), std::string::npos) << added.dump();

    const json stored = read_json(config_folder() / "schedules.json");
    ASSERT_TRUE(stored.is_array() && stored.size() == 1) << stored.dump();
    EXPECT_EQ(stored[0]["name"], "夜間");
    EXPECT_EQ(stored[0]["target_id"], macro_id);
    EXPECT_EQ(stored[0]["trigger"]["type"], "once");

    // Fired: the schedule is spent and the page ran the macro, which the log shows.
    json log;
    // Waits at least 90 seconds before giving up, 900 tries with 100 ms between them, because the
    // schedule fires at the scheduler's own next check. An empty or unreadable log counts as not
    // yet.
    for (int attempt = 0; attempt < 900; ++attempt) {
        log = read_json(config_folder() / "execution_log.json");
        if (log.is_array() && !log.empty()) break;
        std::this_thread::sleep_for(100ms);
    }
    ASSERT_TRUE(log.is_array() && !log.empty()) << "no run was logged";
    EXPECT_EQ(log[0]["name"], "scheduled clicks");
    EXPECT_EQ(log[0]["target_type"], "macro");
    // Read again, because the copy above was taken before the macro ran.
    const json fired = read_json(config_folder() / "schedules.json");
    EXPECT_EQ(fired[0]["enabled"], false);
    EXPECT_FALSE(fired[0]["last_run_at"].is_null());
}

TEST_F(DialogsAppTest, TheCaptureShowsWhatLiesUnderTheAppsOwnWindow) {
    start_app();
    const auto app_windows = wait_for_windows(app_.pid(), 1);
    ASSERT_EQ(app_windows.size(), 1u);
    const std::string main_window = app_windows[0].id;
    // The pattern is placed from this position, 300 to the right and 200 down, so it lies within
    // the main window wherever that was put.
    const auto [app_left, app_top] = position(main_window);
    // Inside the main window's area, and the main window raised over it again.
    PatternWindow pattern("dovrenik-under", fmt::format("+{}+{}", app_left + 300, app_top + 200));
    ASSERT_FALSE(pattern.id.empty()) << "the pattern window did not appear";
    // The position is asked for and not computed from the geometry, since a window manager may
    // shift a window, for instance by its frame.
    const auto [left, top] = position(pattern.id);
    bool on_top = false;
    for (int attempt = 0; attempt < 20 && !on_top; ++attempt) {
        output_of({"xdotool", "windowactivate", "--sync", main_window});
        // The two tools write window ids differently: the list has them in hexadecimal,
        // getactivewindow prints decimal. So 0x1e00003 is looked for as 31457283.
        on_top =
            output_of({"xdotool", "getactivewindow"})
                .find(std::to_string(std::stoul(main_window, nullptr, 16))) != std::string::npos;
        if (!on_top) std::this_thread::sleep_for(100ms);
    }
    ASSERT_TRUE(on_top) << "the main window did not come back over the pattern";

    // The pattern's two reds (230 and 20) in the captured block of its middle; the page,
    // its dialog or "Capturing…" would give neither.
    const json counted = run(R"JS(
        const [x, y] = )JS" + json::array({left + 30, top + 20}).dump() +
                             R"JS(;
        await openMore('テンプレート画像');
        (await waitFor(() => byTestId('images-capture'))).click();
        const canvas = await waitFor(() => {
          const found = document.querySelector('[data-testid="capture-dialog"][data-phase="crop"] canvas');
          return found && found.width > 1000 ? found : null;
        });
        const pixels = canvas.getContext('2d').getImageData(x, y, 100, 80).data;
        let bright = 0, dark = 0;
        for (let i = 0; i < pixels.length; i += 4) {
          if (pixels[i] === 230) bright += 1;
          if (pixels[i] === 20) dark += 1;
        }
        done({ bright, dark });)JS");
    // The script waits for a canvas wider than 1000 before it reads pixels, because a canvas that
    // has not been given its size is 300 wide. The block starts 30 right and 20 down in the
    // pattern and measures 100×80, so it ends at 130 and 100, inside the 160×120 picture.
    ASSERT_TRUE(counted.is_object()) << counted.dump();
    // The block has 100 × 80 = 8000 pixels, about half of each red, so roughly 4000 are expected
    // of both. The bound of 1000 leaves ample room and still fails when something else was
    // captured.
    EXPECT_GT(counted["bright"].get<int>(), 1000) << counted.dump();
    EXPECT_GT(counted["dark"].get<int>(), 1000) << counted.dump();
}

TEST_F(DialogsAppTest, ARegionCapturedAndCroppedInTheDialogIsStoredAndFoundOnTheScreen) {
    // Bottom right of the 1920×1080 screen, clear of the 900×600 main window.
    PatternWindow pattern("dovrenik-pattern", "+1700+900");
    ASSERT_FALSE(pattern.id.empty()) << "the pattern window did not appear";
    const std::string& window = pattern.id;
    start_app();
    // Taken after the application has started, so the crop is worked out from where the window
    // stands just before the capture.
    const auto [left, top] = position(window);

    // A 100×80 region inside the pattern, dragged on the scaled picture from its bottom
    // right to its top left.
    const int crop_x = left + 30, crop_y = top + 20, crop_w = 100, crop_h = 80;
    // Mouse events carry page coordinates while the canvas is drawn scaled, so at() converts: on a
    // canvas of 1920 shown 960 wide, picture x = 1800 becomes 900 from its left edge. The drag
    // runs backwards and has to give the same region as a forward one. The blanks around ' probe '
    // must be trimmed, since the file is read as probe.png.
    const json saved = run(R"JS(
        const [x, y, w, h] = )JS" +
                           json::array({crop_x, crop_y, crop_w, crop_h}).dump() + R"JS(;
        await openMore('テンプレート画像');
        (await waitFor(() => byTestId('images-capture'))).click();
        const canvas = await waitFor(() => {
          const found = document.querySelector('[data-testid="capture-dialog"][data-phase="crop"] canvas');
          return found && found.width > 1000 ? found : null;
        });
        const box = canvas.getBoundingClientRect();
        const at = (px, py) => ({ clientX: box.left + (px * box.width) / canvas.width,
                                  clientY: box.top + (py * box.height) / canvas.height, bubbles: true });
        canvas.dispatchEvent(new MouseEvent('mousedown', at(x + w, y + h)));
        canvas.dispatchEvent(new MouseEvent('mousemove', at(x + w / 2, y + h / 2)));
        canvas.dispatchEvent(new MouseEvent('mouseup', at(x, y)));
        const name = await waitFor(() => byTestId('capture-name'));
        setValue(name, ' probe ');
        press(name, 'Enter');
        await waitFor(() => byTestId('images-dialog'));
        const rows = await waitFor(() => document.querySelectorAll('[data-testid="image-row"]').length ? document.querySelectorAll('[data-testid="image-row"]') : null);
        done({ screenshot: canvas.width + 'x' + canvas.height, rows: rows.length });)JS");
    // A canvas of 1920 by 1080 means that picture pixels equal screen pixels, which the crop
    // numbers rely on.
    ASSERT_EQ(saved, json({{"screenshot", "1920x1080"}, {"rows", 1}})) << saved.dump();

    const std::string png = read_file(config_folder() / "images" / "probe.png");
    // A PNG has 8 bytes of signature, then the length and type of the IHDR chunk at 4 bytes each.
    // So the width is at offset 16 and the height at 20, and 24 bytes must be there before they
    // are read.
    ASSERT_GT(png.size(), 24u);
    // Reads four bytes with the highest first, as PNG stores numbers. The cast to unsigned char
    // keeps a byte of 128 or more from becoming negative and spoiling the upper bits.
    const auto be32 = [&](std::size_t at) {
        return (static_cast<unsigned char>(png[at]) << 24) |
               (static_cast<unsigned char>(png[at + 1]) << 16) |
               (static_cast<unsigned char>(png[at + 2]) << 8) |
               static_cast<unsigned char>(png[at + 3]);
    };
    // The scaled picture maps back to whole pixels within one of the drag's corners.
    EXPECT_NEAR(be32(16), crop_w, 1);
    EXPECT_NEAR(be32(20), crop_h, 1);

    // Closing the library leaves the pattern in view for the search.
    const json found = run(R"JS(
        const backdrop = document.querySelector('[data-testid="images-dialog"]');
        backdrop.dispatchEvent(new MouseEvent('mousedown', { bubbles: true }));
        backdrop.click();
        const saved = await window.__dovrenik.invoke('save_script',
          { name: 'find probe', content: 'FIND_IMAGE probe $x $y\nIF $x > 0\n  PRINT found\nENDIF\nPRINT end' });
        const lines = [];
        // Both listeners registered before the run starts, or its end may come first.
        let ended;
        const stopped = new Promise((resolve) => { ended = resolve; });
        await window.__dovrenik.listen('script_stopped', () => ended());
        await window.__dovrenik.listen('script_print', (record) => lines.push(record.payload));
        await window.__dovrenik.invoke('run_script', { id: saved.id, speed: 1, loopCount: 1 });
        // The run's lines come before its end, in the order the run sent them.
        await stopped;
        done(lines);)JS");
    // The script prints "found" when the x it got is above 0 and prints "end" in either case. A
    // failed search that let the script go on would therefore give just ["end"], and an empty list
    // would mean that the run stopped early.
    EXPECT_EQ(found, json::array({"found", "end"})) << found.dump();
}

}  // namespace
}  // namespace dovrenik
