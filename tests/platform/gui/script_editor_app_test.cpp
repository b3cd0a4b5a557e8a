// The script editor of the real application under Xvfb: text typed with real key presses
// reaches the real parser and its errors come back by line, Ctrl+S writes the script file,
// and what a run prints shows in the console.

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

std::string stored_content(const std::string& id) {
    std::ifstream file(config_folder() / "scripts" / (id + ".json"));
    std::stringstream text;
    text << file.rdbuf();
    auto parsed = json::parse(text.str(), nullptr, false);
    return parsed.is_object() ? parsed.value("content", "") : "";
}

// Polls the page until `expression` gives `wanted` (when given) or anything truthy, for up
// to ~15 s; answers its last value.
json page_value(WebDriver& driver, const std::string& expression,
                const std::optional<json>& wanted = std::nullopt) {
    const std::string target = wanted ? wanted->dump() : "null";
    auto value = driver.run_async(R"JS(
        const wanted = )JS" + target +
                                  R"JS(;
        const started = Date.now();
        const poll = () => {
          let value = null;
          try { value = ()JS" + expression +
                                  R"JS(); } catch (e) { value = null; }
          const reached = wanted === null ? !!value : JSON.stringify(value) === JSON.stringify(wanted);
          if (reached || Date.now() - started > 90000) done(value ?? null);
          else setTimeout(poll, 100);
        };
        poll();)JS");
    return value.value_or(json());
}

void keys(const std::vector<std::string>& arguments) {
    std::vector<std::string> command = {"xdotool"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    output_of(command);
}

class ScriptEditorAppTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under tests/x11/run-with-x";
        ASSERT_TRUE(std::filesystem::exists(app_binary));
        script_ =
            driver_call("save_script", {{"name", "editor-check"}, {"content", "PRINT 起動した"}});
        ASSERT_TRUE(script_.contains("id")) << script_.dump();
        ASSERT_TRUE(app_.start());
        const auto windows = wait_for_windows(app_.pid(), 1);
        ASSERT_EQ(windows.size(), 1u);
        window_ = windows[0].id;
    }

    void TearDown() override {
        app_.stop();
        std::filesystem::remove_all(config_folder() / "scripts");
    }

    // Selects the script through the store's own action, as the library sidebar does, and
    // waits for the editor to show it.
    bool open_script_in_editor() {
        const json selected =
            page_value(app_.driver(), "window.__dovrenikInspect.appState().selectScript(" +
                                          script_["id"].dump() + ") && true");
        if (selected != json(true)) return false;
        return page_value(
                   app_.driver(),
                   "document.querySelector('.cm-content')?.textContent === 'PRINT 起動した'") ==
               json(true);
    }

    // Gives the editor the keyboard focus of the real window, for xdotool's key presses.
    void focus_editor() {
        for (int attempt = 0; attempt < 300; ++attempt) {
            keys({"windowactivate", "--sync", window_});
            if (output_of({"xdotool", "getactivewindow"})
                    .find(std::to_string(std::stoul(window_, nullptr, 16))) != std::string::npos)
                break;
            std::this_thread::sleep_for(100ms);
        }
        page_value(app_.driver(),
                   "(document.querySelector('.cm-content').focus(), "
                   "document.activeElement.classList.contains('cm-content'))");
    }

    AppUnderTest app_;
    json script_;
    std::string window_;
};

TEST_F(ScriptEditorAppTest,
       TypedFaultShowsTheParsersLineSaveWritesTheFileAndARunPrintsToTheConsole) {
    ASSERT_TRUE(open_script_in_editor()) << "the script chosen in the sidebar did not open in "
                                            "the editor";
    const std::string id = script_["id"].get<std::string>();
    focus_editor();

    // A run started with the play key inside the page prints into the console.
    keys({"key", "--clearmodifiers", "F5"});
    EXPECT_EQ(page_value(app_.driver(),
                         "document.querySelector('[data-testid=print-console]')?.textContent."
                         "includes('起動した')"),
              json(true));

    // The run view stood in the editor's place during the run; the new editor needs the focus.
    ASSERT_EQ(page_value(app_.driver(),
                         "!window.__dovrenikInspect.appState().isScriptRunning && "
                         "document.querySelector('.cm-content') !== null"),
              json(true));
    focus_editor();
    keys({"key", "--clearmodifiers", "ctrl+End"});
    keys({"key", "--clearmodifiers", "Return"});
    keys({"type", "--delay", "30", "JUMP 3"});
    const std::string typed = "PRINT 起動した\nJUMP 3";
    const json expected_errors = driver_call("validate_script", {{"content", typed}});
    ASSERT_TRUE(expected_errors.is_array() && !expected_errors.empty()) << expected_errors.dump();
    // Other tests of this run may have left the page in English.
    const bool japanese =
        app_.driver().run_async(
            "done(['ja', null, ''].includes(localStorage.getItem('dovrenik_lang')));") ==
        std::optional<json>(true);
    const std::string expected_line = std::string(japanese ? "行 2: " : "Line 2: ") +
                                      expected_errors[0]["message"].get<std::string>();
    EXPECT_EQ(page_value(app_.driver(),
                         "document.querySelector('[data-testid=script-errors] li')?.textContent",
                         json(expected_line)),
              json(expected_line));

    EXPECT_EQ(stored_content(id), "PRINT 起動した");
    keys({"key", "--clearmodifiers", "ctrl+s"});
    std::string on_disk;
    for (int attempt = 0; attempt < 900 && on_disk != typed; ++attempt) {
        std::this_thread::sleep_for(100ms);
        on_disk = stored_content(id);
    }
    EXPECT_EQ(on_disk, typed);
}

}  // namespace
}  // namespace dovrenik
