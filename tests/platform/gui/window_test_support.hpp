#pragma once
// The fixture of the tests that drive the real application's main window with real X
// input: the app started past its first run, its window, scripts run in its page with a
// kit of their own, and the keyboard and pointer given to it through xdotool.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <nlohmann/json.hpp>

#include "app_test_support.hpp"
#include "process_support.hpp"

namespace dovrenik::app_test {

// Beside the shared kit: the store, an element by its test id, and the centre of an
// element in page coordinates.
inline const std::string window_kit = R"JS(
  const app = () => window.__dovrenikInspect.appState();
  const byTestId = (id) => document.querySelector(`[data-testid="${id}"]`);
  const centre = (element) => {
    const box = element.getBoundingClientRect();
    return [Math.round(box.left + box.width / 2), Math.round(box.top + box.height / 2)];
  };
)JS";

class AppWindowTest : public ::testing::Test {
  protected:
    // `more_kit` goes into every script run() runs, after window_kit.
    explicit AppWindowTest(std::string more_kit = "") : kit_(window_kit + more_kit) {}

    void SetUp() override {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under tests/platform/x11/run-with-x";
        reset_profile({"macros", "scripts", "execution_log.json"});
    }

    // The app started with its page in `lang`, the library shown, and its one window.
    void start_app(const std::string& lang) {
        ASSERT_TRUE(app_.start());
        ASSERT_TRUE(restart_page_past_first_run(
            app_.driver(), lang, "document.querySelector('[data-item-id]') !== null"))
            << "the library did not come back after the reload";
        const auto windows = process_test::wait_for_windows(app_.pid(), 1);
        ASSERT_EQ(windows.size(), 1u);
        window_ = windows[0].id;
    }

    nlohmann::json run(const std::string& body) { return run_in_page(app_.driver(), kit_, body); }

    // The window (the main one by default) takes the keyboard, as a click into it would
    // give it.
    void focus(const std::string& window = "") {
        if (!focus_window(window.empty() ? window_ : window)) {
            ADD_FAILURE() << "the window did not take the focus";
        }
    }

    // Real pointer input at a point of the page, given as [x, y] in page coordinates.
    void pointer_at(const nlohmann::json& point, const std::string& window = "") {
        const auto [left, top] = process_test::position(window.empty() ? window_ : window);
        process_test::output_of({"xdotool", "mousemove", "--sync",
                                 std::to_string(left + point[0].get<int>()),
                                 std::to_string(top + point[1].get<int>())});
    }
    void click_at(const nlohmann::json& point, const std::string& window = "") {
        pointer_at(point, window);
        process_test::output_of({"xdotool", "click", "1"});
    }

    AppUnderTest app_;
    std::string window_;

  private:
    std::string kit_;
};

}  // namespace dovrenik::app_test
