#pragma once
// What the tests of the real application share: the programs under test, the profile's
// configuration folder, and one command through the driver on the same files the app uses.

#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "process_support.hpp"
#include "test_files.hpp"

namespace dovrenik::app_test {

inline const std::string app_binary = std::string(DOVRENIK_BINARY_DIR) + "/dovrenik";
inline const std::string driver_binary = std::string(DOVRENIK_BINARY_DIR) + "/dovrenik-driver";

inline std::filesystem::path config_folder() {
    const char* config_home = std::getenv("XDG_CONFIG_HOME");
    return std::filesystem::path(config_home != nullptr ? config_home : "/nonexistent") /
           "dovrenik";
}

// The profile's `items` removed and its settings file holding only a free MCP port, since
// other tests of this machine may hold the default one.
inline void reset_profile(std::initializer_list<const char*> items) {
    for (const char* item : items) std::filesystem::remove_all(config_folder() / item);
    test_files::write_file(
        config_folder() / "settings.json",
        nlohmann::json({{"mcp_port", process_test::free_loopback_port()}}).dump(2));
}

// The identifier of the n-th macro that seed_macros() writes, from 1.
inline std::string uuid_of(int n) {
    char tail[13];
    std::snprintf(tail, sizeof tail, "%012d", n);
    return std::string("dddddddd-0000-4000-8000-") + tail;
}

// Macro files and their list file, as the stores write them; ids by position, from 1.
inline void seed_macros(const std::vector<std::pair<std::string, nlohmann::json>>& named_events) {
    using nlohmann::json;
    json entries = json::array();
    int n = 0;
    for (const auto& [name, events] : named_events) {
        const std::string id = uuid_of(++n);
        const json macro = {{"version", 1},
                            {"id", id},
                            {"name", name},
                            {"description", ""},
                            {"created_at", "2026-12-01T10:00:00Z"},
                            {"updated_at", "2026-12-01T10:00:00Z"},
                            {"events", events},
                            {"folder", nullptr},
                            {"coord_origin", nullptr}};
        test_files::write_file(config_folder() / "macros" / (id + ".json"), macro.dump());
        entries.push_back({{"id", id},
                           {"name", name},
                           {"event_count", events.size()},
                           {"updated_at", "2026-12-01T10:00:00Z"},
                           {"folder", nullptr}});
    }
    test_files::write_file(config_folder() / "macros" / "index.json",
                           json({{"version", 1}, {"entries", entries}}).dump());
}

inline nlohmann::json wait_of(int delay) { return {{"type", "wait"}, {"delay", delay}}; }

// `{"failed": "<driver output>"}` when the command is refused.
inline nlohmann::json driver_call(const std::string& name, const nlohmann::json& args) {
    const std::string out = process_test::output_of({driver_binary, "call", name, args.dump()});
    if (out.rfind("OK ", 0) != 0) return nlohmann::json{{"failed", out}};
    return nlohmann::json::parse(out.substr(3), nullptr, false);
}

// Page-side helpers every script of run_in_page() can use: waiting for what the page
// shows, a key pressed in a field, and a failure answered as {"error": text}.
inline const std::string page_kit = R"JS(
  const waitFor = (find, timeout = 90000) => new Promise((resolve, reject) => {
    const started = Date.now();
    const poll = () => {
      let found = null;
      try { found = find(); } catch (e) {}
      if (found) resolve(found);
      else if (Date.now() - started > timeout) reject('timed out: ' + find);
      else setTimeout(poll, 50);
    };
    poll();
  });
  const press = (field, key) =>
    field.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true }));
  const fail = (error) => done({ error: String(error) });
)JS";

// Runs `body` in the page as an async function after the shared kit and `more_kit`; it
// answers with done(value). "no answer" when the page did not answer.
inline nlohmann::json run_in_page(process_test::WebDriver& driver, const std::string& more_kit,
                                  const std::string& body) {
    return driver.run_async(page_kit + more_kit + "(async () => {" + body + "})().catch(fail);")
        .value_or(nlohmann::json("no answer"));
}

// How many native events the main window's page listens to, as the contract lists them.
inline std::size_t main_listener_count() {
    const auto events = nlohmann::json::parse(test_files::read_file(
        std::filesystem::path(DOVRENIK_SOURCE_DIR) / "contract" / "events.json"));
    return events.at("listeners").at("main").size();
}

// The main window's page has registered every listener of its native events (it shows
// their count on its root element): until then an event sent to it is lost.
inline const std::string page_wired = "document.documentElement.dataset.listeners === '" +
                                      std::to_string(main_listener_count()) + "'";

inline bool wait_until_page_wired(process_test::WebDriver& driver) {
    return run_in_page(driver, "", "await waitFor(() => " + page_wired + "); done(true);") ==
           nlohmann::json(true);
}

// The X window `window` takes the keyboard, as a click into it would give it; false when it
// did not within a few seconds.
inline bool focus_window(const std::string& window) {
    using namespace std::chrono_literals;
    const std::string wanted = std::to_string(std::stoul(window, nullptr, 16));
    for (int attempt = 0; attempt < 50; ++attempt) {
        process_test::output_of({"xdotool", "windowactivate", "--sync", window});
        if (process_test::output_of({"xdotool", "getactivewindow"}).find(wanted) !=
            std::string::npos)
            return true;
        std::this_thread::sleep_for(100ms);
    }
    return false;
}

// The app started through WebDriver under the automation switch. It ends as a user ends
// it: its windows closed and the process waited for, then the session ended. The WebDriver
// server itself starts in start(), so the app inherits the environment the test set up
// before it.
class AppUnderTest {
  public:
    AppUnderTest() = default;
    AppUnderTest(const AppUnderTest&) = delete;
    AppUnderTest& operator=(const AppUnderTest&) = delete;
    ~AppUnderTest() { stop(); }

    // True once the session is up, the main window has shown and its page hears the
    // native events. `binary` is the program the session starts: the app, or a wrapper
    // that execs it.
    bool start(const std::string& binary = app_binary) {
        using namespace std::chrono_literals;
        driver_.emplace();
        if (!driver_->start_session(binary, {"--allow-automation"})) return false;
        pid_ = process_test::pid_of_window_titled("dovrenik", 90s);
        return pid_ > 0 && wait_until_page_wired(*driver_);
    }

    // False when the app did not end by itself once its windows were closed.
    bool stop() {
        const bool ended = pid_ <= 0 || process_test::close_like_a_user(pid_);
        if (driver_) driver_->end_session();
        driver_.reset();
        pid_ = -1;
        return ended;
    }

    // Only after start().
    process_test::WebDriver& driver() { return *driver_; }
    pid_t pid() const { return pid_; }

  private:
    std::optional<process_test::WebDriver> driver_;
    pid_t pid_ = -1;
};

// The first-run dialogs marked as seen and the page's language set, then the page started
// again (it reads both when it starts) until it is wired and `ready_check` (an expression)
// holds in the new document. The old document carries a mark the new one lacks, so a
// check that happens to run in the old one, before the reload, never counts.
inline bool restart_page_past_first_run(process_test::WebDriver& driver, const std::string& lang,
                                        const std::string& ready_check) {
    const nlohmann::json marked =
        run_in_page(driver, "",
                    "for (const k of ['dovrenik_help_seen', 'dovrenik_onboarding_v1', "
                    "'dovrenik_platform_setup_v1']) localStorage.setItem(k, '1');"
                    "localStorage.setItem('dovrenik_lang', " +
                        nlohmann::json(lang).dump() +
                        "); window.__dovrenikBeforeReload = true;"
                        "done(1); setTimeout(() => location.reload(), 0);");
    if (marked != nlohmann::json(1)) return false;
    // A check that the reload cuts off answers nothing or an error; it is asked again in
    // the new document, where it waits for the page itself.
    using namespace std::chrono_literals;
    const auto deadline = std::chrono::steady_clock::now() + 120s;
    while (std::chrono::steady_clock::now() < deadline) {
        if (run_in_page(driver, "",
                        "await waitFor(() => !window.__dovrenikBeforeReload && "
                        "document.readyState === 'complete' && " +
                            page_wired + " && (" + ready_check + ")); done(true);") ==
            nlohmann::json(true)) {
            return true;
        }
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

}  // namespace dovrenik::app_test
