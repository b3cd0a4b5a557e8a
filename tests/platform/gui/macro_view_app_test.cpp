// The run header and the macro view of the real application under Xvfb: a step inserted
// from the add-step form is in the macro file, and a macro played from the header moves
// the real pointer and leaves one execution-log entry.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app_test_support.hpp"
#include "process_support.hpp"

namespace dovrenik {
namespace {

using namespace process_test;
using namespace app_test;
using nlohmann::json;

json stored_events(const std::string& id) {
    std::ifstream file(config_folder() / "macros" / (id + ".json"));
    std::stringstream text;
    text << file.rdbuf();
    auto parsed = json::parse(text.str(), nullptr, false);
    return parsed.is_object() && parsed.contains("events") ? parsed["events"] : json::array();
}

// Polls the page until `expression` gives something truthy, for up to ~15 s.
json page_value(WebDriver& driver, const std::string& expression) {
    auto value = driver.run_async(R"JS(
        const started = Date.now();
        const poll = () => {
          let value = null;
          try { value = ()JS" + expression +
                                  R"JS(); } catch (e) { value = null; }
          if (value || Date.now() - started > 90000) done(value ?? null);
          else setTimeout(poll, 100);
        };
        poll();)JS");
    return value.value_or(json());
}

// Page-side helpers: a click on the first element a selector finds, and a value typed into
// a field the way a key press would give it to the page's handlers.
const std::string page_helpers = R"JS(
    window.__test = {
      click: (selector) => { const e = document.querySelector(selector); if (!e) return false; e.click(); return true; },
      button: (text) => [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === text),
      type: (selector, value) => {
        const field = document.querySelector(selector);
        if (!field) return false;
        const prototype = field.tagName === 'SELECT' ? HTMLSelectElement.prototype : HTMLInputElement.prototype;
        Object.getOwnPropertyDescriptor(prototype, 'value').set.call(field, value);
        field.dispatchEvent(new Event(field.tagName === 'SELECT' ? 'change' : 'input', { bubbles: true }));
        return true;
      },
    };
    true)JS";

std::pair<int, int> pointer_position() {
    const std::string out = output_of({"xdotool", "getmouselocation"});
    int x = -1;
    int y = -1;
    std::sscanf(out.c_str(), "x:%d y:%d", &x, &y);
    return {x, y};
}

class MacroViewAppTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under tests/platform/x11/run-with-x";
        ASSERT_TRUE(std::filesystem::exists(app_binary));
        // Other tests of this process leave their runs in the log.
        ASSERT_FALSE(driver_call("clear_log_entries", json::object()).contains("failed"));
        // An empty recording gives a macro to edit; its steps come from the page.
        ASSERT_FALSE(driver_call("start_recording", json::object()).contains("failed"));
        macro_ = driver_call("stop_recording", {{"name", "header-check"}});
        ASSERT_TRUE(macro_.contains("id")) << macro_.dump();
        id_ = macro_["id"].get<std::string>();
        if (const auto recorded = stored_events(id_).size(); recorded > 0) {
            const auto cleared = driver_call("delete_macro_events_range",
                                             {{"id", id_}, {"start", 0}, {"count", recorded}});
            ASSERT_FALSE(cleared.contains("failed")) << cleared.dump();
        }
        ASSERT_TRUE(app_.start());
        ASSERT_EQ(page_value(app_.driver(), "(() => { " + page_helpers + "; return true; })()"),
                  json(true));
    }

    void TearDown() override {
        app_.stop();
        std::filesystem::remove_all(config_folder() / "macros");
        std::filesystem::remove(config_folder() / "execution_log.json");
    }

    bool open_macro() {
        const json selected =
            page_value(app_.driver(), "window.__dovrenikInspect.appState().selectMacro(" +
                                          json(id_).dump() + ") && true");
        return selected == json(true) &&
               page_value(app_.driver(),
                          "document.querySelector('[data-testid=macro-view]') !== null") ==
                   json(true);
    }

    AppUnderTest app_;
    json macro_;
    std::string id_;
};

TEST_F(MacroViewAppTest, AStepAddedFromTheFormIsInTheFileAndPlayingItMovesThePointerAndLogsOnce) {
    ASSERT_TRUE(open_macro());
    ASSERT_EQ(stored_events(id_), json::array());

    // The empty macro's add button, a pointer move to (321, 123), Add.
    ASSERT_EQ(page_value(app_.driver(),
                         "(() => { const b = [...document.querySelectorAll('button')].find((b) => "
                         "b.textContent.includes('＋')); b?.click(); return !!b; })()"),
              json(true));
    ASSERT_EQ(page_value(app_.driver(),
                         "window.__test.type('[data-testid=add-step-form] select', 'mouse_move')"),
              json(true));
    ASSERT_EQ(page_value(app_.driver(), "window.__test.type('[aria-label=X]', '321')"), json(true));
    ASSERT_EQ(page_value(app_.driver(), "window.__test.type('[aria-label=Y]', '123')"), json(true));
    ASSERT_EQ(
        page_value(app_.driver(),
                   "(() => { const b = [...document.querySelectorAll('[data-testid=add-step-form] "
                   "button')][1]; b.click(); return true; })()"),
        json(true));
    json events;
    for (int attempt = 0; attempt < 900 && events.empty(); ++attempt) {
        std::this_thread::sleep_for(100ms);
        events = stored_events(id_);
    }
    ASSERT_EQ(events.size(), 1u) << events.dump();
    EXPECT_EQ(events[0]["type"], "mouse_move");
    EXPECT_EQ(events[0]["x"], 321);
    EXPECT_EQ(events[0]["y"], 123);

    // Play from the header: the real pointer goes there, and the run's end is logged once.
    output_of({"xdotool", "mousemove", "5", "5"});
    ASSERT_EQ(page_value(app_.driver(),
                         "document.querySelectorAll('[data-testid=step-row]').length === 1"),
              json(true));
    ASSERT_EQ(
        page_value(app_.driver(),
                   "(() => { const b = document.querySelector('[data-testid=run-header] button'); "
                   "if (!b || b.disabled) return false; b.click(); return true; })()"),
        json(true));
    std::pair<int, int> at;
    for (int attempt = 0; attempt < 900 && at != std::pair{321, 123}; ++attempt) {
        std::this_thread::sleep_for(100ms);
        at = pointer_position();
    }
    EXPECT_EQ(at, (std::pair{321, 123}));
    json log;
    for (int attempt = 0; attempt < 900; ++attempt) {
        log = driver_call("list_log_entries", {{"limit", 100}});
        if (log.is_array() && !log.empty()) break;
        std::this_thread::sleep_for(100ms);
    }
    std::this_thread::sleep_for(500ms);  // a bounded look for a second entry, were one to come
    log = driver_call("list_log_entries", {{"limit", 100}});
    ASSERT_TRUE(log.is_array()) << log.dump();
    ASSERT_EQ(log.size(), 1u) << log.dump();
    EXPECT_EQ(log[0]["name"], "header-check");
    EXPECT_EQ(log[0]["target_type"], "macro");
    EXPECT_EQ(page_value(app_.driver(), "!window.__dovrenikInspect.appState().isPlaying"),
              json(true));
}

}  // namespace
}  // namespace dovrenik
