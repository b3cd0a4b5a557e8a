// The framework operations of the real application under Xvfb, called from its pages
// through WebDriver: the permission table from both windows, event listeners, opening an
// address with the desktop's handler (a stub that records what it was given), and a
// restart that binds the MCP port again.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <thread>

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

bool eventually(const std::function<bool()>& done, std::chrono::milliseconds timeout = 90s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

class FrameworkAppTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under tests/platform/x11/run-with-x";
        ASSERT_TRUE(std::filesystem::exists(app_binary));
    }
    void TearDown() override {
        for (pid_t pid : started_pids_) {
            if (pid > 0 && kill(pid, 0) == 0) kill(pid, SIGKILL);
        }
        std::filesystem::remove(config_folder() / "settings.json");
    }

    // Starts the app under WebDriver and waits for its page.
    void start(WebDriver& driver) {
        ASSERT_TRUE(driver.start_session(app_binary, {"--allow-automation"}));
        app_pid_ = pid_of_window_titled("dovrenik", 90s);
        started_pids_.push_back(app_pid_);
        ASSERT_TRUE(wait_until_page_wired(driver));
    }

    pid_t app_pid_ = 0;
    std::vector<pid_t> started_pids_;
};

TEST_F(FrameworkAppTest, BothWindowsCallWhatTheTableGrantsAndAreRefusedTheRest) {
    WebDriver driver;
    start(driver);
    ASSERT_EQ(driver.invoke("open_mini_player"), json({{"ok", nullptr}}));
    std::vector<std::string> handles;
    ASSERT_TRUE(eventually([&] {
        handles = driver.window_handles();
        return handles.size() == 2;
    })) << "WebDriver reaches the mini player too";

    // The version the app was built with: config/app.json's, its one source.
    const std::string configured_version =
        json::parse(std::ifstream(DOVRENIK_SOURCE_DIR "/config/app.json"))["version"];
    std::set<std::string> labels;
    for (const auto& handle : handles) {
        ASSERT_TRUE(driver.switch_to_window(handle));
        ASSERT_TRUE(eventually([&] {
            return driver.run_async("done(typeof window.__dovrenik)") ==
                   std::optional<json>("object");
        }));
        const std::string label =
            driver.run_async("done(window.__dovrenik.label)").value_or(json("")).get<std::string>();
        labels.insert(label);
        for (const char* refused :
             {"plugin:window|set_size", "plugin:window|close", "plugin:updater|download",
              "plugin:updater|install", "plugin:process|exit", "plugin:shell|execute"}) {
            EXPECT_EQ(driver.invoke(refused),
                      json({{"err", fmt::format("Command {} not allowed by ACL", refused)}}))
                << label;
        }
        for (const char* unsupported :
             {"plugin:event|emit", "plugin:event|emit_to", "plugin:menu|new"}) {
            EXPECT_EQ(driver.invoke(unsupported),
                      json({{"err", fmt::format("{} is not supported", unsupported)}}))
                << label;
        }
        // This build has no update key: the updater answers so from either window.
        for (const char* updater :
             {"plugin:updater|check", "plugin:updater|download_and_install"}) {
            EXPECT_EQ(driver.invoke(updater),
                      json({{"err",
                             "Updates are not configured for this build: it was built without "
                             "an update signing key."}}))
                << label;
        }
        EXPECT_EQ(driver.invoke("plugin:app|name"), json({{"ok", "dovrenik"}})) << label;
        EXPECT_EQ(driver.invoke("plugin:app|version"), json({{"ok", configured_version}})) << label;
        EXPECT_EQ(driver.invoke("plugin:app|identifier"), json({{"ok", "com.dovrenik.app"}}));
        EXPECT_TRUE(driver.invoke("list_macros").value("ok", json()).is_array()) << label;
        EXPECT_EQ(driver.invoke("plugin_app_name"),
                  json({{"err", "Command plugin_app_name not found"}}));
        EXPECT_TRUE(driver.invoke("plugin:event|listen", {{"event", "playback_stopped"}})
                        .value("ok", json())
                        .is_number_integer())
            << label;
        EXPECT_EQ(driver.invoke("plugin:window|start_dragging"), json({{"ok", nullptr}})) << label;
    }
    EXPECT_EQ(labels, (std::set<std::string>{"main", "mini_player"}));
    driver.end_session();
}

TEST_F(FrameworkAppTest, AListenerHearsItsEventUntilItIsRemoved) {
    const std::string macro_id = "6a1d2c3b-4a59-4687-9f0e-1d2c3b4a5969";
    write_file(config_folder() / "macros" / (macro_id + ".json"),
               R"({"version":1,"id":")" + macro_id +
                   R"(","name":"聞く","description":"","created_at":"2026-12-01T10:00:00Z",)"
                   R"("updated_at":"2026-12-01T10:00:00Z","events":[{"type":"wait","delay":20}],)"
                   R"("folder":null,"coord_origin":null})");
    WebDriver driver;
    start(driver);
    const std::string play = fmt::format(
        "window.__dovrenik.invoke('start_playback', {{ id: '{}', speed: 1, loopCount: 1 }})",
        macro_id);
    const std::string body = R"JS(
        window.heard = [];
        window.stopListening = await window.__dovrenik.listen('playback_stopped',
            (record) => window.heard.push(record.payload));
        await PLAY;
        const waitFor = (count) => new Promise((resolve) => {
          const started = Date.now();
          const poll = () => (window.heard.length >= count || Date.now() - started > 90000)
              ? resolve() : setTimeout(poll, 20);
          poll();
        });
        await waitFor(1);
        const first = [...window.heard];
        await window.stopListening();
        // A listener still there hears the second end: once it has, the removed one
        // would have heard it too.
        let heardAgain;
        const seenAgain = new Promise((resolve) => { heardAgain = resolve; });
        await window.__dovrenik.listen('playback_stopped', () => heardAgain());
        await PLAY;
        await seenAgain;
        done([first, window.heard]);)JS";
    std::string script = body;
    for (std::size_t at; (at = script.find("PLAY")) != std::string::npos;) {
        script.replace(at, 4, play);
    }
    const auto heard = driver.run_async("(async () => {" + script + "})();");
    EXPECT_EQ(heard, std::optional<json>(json::parse(R"([["聞く"], ["聞く"]])")));
    driver.end_session();
    std::filesystem::remove_all(config_folder() / "macros");
}

TEST_F(FrameworkAppTest, AnAddressOpensWithTheDesktopHandlerAndAFileDoesNot) {
    const auto stub_folder =
        std::filesystem::temp_directory_path() / fmt::format("dovrenik-open-stub-{}", getpid());
    const auto record = stub_folder / "opened.txt";
    write_file(stub_folder / "xdg-open",
               fmt::format("#!/bin/sh\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\" >> '{}'; done\n",
                           record.string()));
    std::filesystem::permissions(stub_folder / "xdg-open", std::filesystem::perms::owner_all);
    const std::string path = std::getenv("PATH");
    setenv("PATH", (stub_folder.string() + ":" + path).c_str(), 1);
    WebDriver driver;
    start(driver);
    setenv("PATH", path.c_str(), 1);

    const std::string address = "https://example.com/a b?x=1&y=$(touch /tmp/never);'\"";
    EXPECT_EQ(driver.invoke("plugin:shell|open", {{"path", address}}), json({{"ok", nullptr}}));
    ASSERT_TRUE(eventually([&] { return !read_file(record).empty(); }));
    EXPECT_EQ(read_file(record), "[" + address + "]\n") << "one argument, never a shell";

    for (const char* refused : {"/etc/passwd", "file:///etc/passwd", "~/.bashrc", "xdg-open"}) {
        EXPECT_EQ(driver.invoke("plugin:shell|open", {{"path", refused}}),
                  json({{"err", fmt::format("このアドレスは開けません: {}", refused)}}));
    }
    // A link that would open a new window goes to the desktop's handler instead.
    EXPECT_EQ(driver.run_async(R"JS(
        const link = document.createElement('a');
        link.href = 'mailto:someone@example.com';
        link.target = '_blank';
        link.textContent = 'write';
        document.body.appendChild(link);
        link.click();
        done(location.href.startsWith('dovrenik://localhost/'));)JS"),
              std::optional<json>(true));
    EXPECT_TRUE(eventually([&] {
        return read_file(record) == "[" + address + "]\n[mailto:someone@example.com]\n";
    })) << read_file(record);

    // Addresses far longer than a recursive check survives, through the operation and a
    // click; one with a NUL is refused whole rather than cut at it.
    const std::string long_address = "https://example.com/" + std::string(60'000, 'a');
    const std::string long_link = "https://example.com/?" + std::string(60'000, 'b');
    EXPECT_EQ(driver.invoke("plugin:shell|open", {{"path", long_address}}),
              json({{"ok", nullptr}}));
    EXPECT_EQ(driver.run_async(fmt::format(R"JS(
        const link = document.createElement('a');
        link.href = '{}';
        link.target = '_blank';
        document.body.appendChild(link);
        link.click();
        done(location.href.startsWith('dovrenik://localhost/'));)JS",
                                           long_link)),
              std::optional<json>(true));
    const std::string with_nul = std::string("https://example.com/") + '\0' + "/etc/passwd";
    const json refused_nul = driver.invoke("plugin:shell|open", {{"path", with_nul}});
    EXPECT_TRUE(refused_nul.contains("err") &&
                refused_nul["err"].get<std::string>().starts_with("このアドレスは開けません: "))
        << refused_nul.dump();
    // Line ends and controls beyond ASCII, and the characters that make an address read
    // otherwise than it goes, are refused as the C0 controls are; the last address is
    // opened, so that one of them let through would be in the record before it.
    for (const char* refused :
         {"https://x.test\u0085file:///etc/passwd", "https://x.test/\u0080",
          "https://x.test/\u009b2J", "https://x.test\u2028b", "https://x.test\u2029b",
          "https://moc.\u202elive.example", "https://x.test/\u202a", "https://x.test/\u2066",
          "mailto:a\u2069@b.test"}) {
        EXPECT_EQ(driver.invoke("plugin:shell|open", {{"path", refused}}),
                  json({{"err", fmt::format("このアドレスは開けません: {}", refused)}}));
    }
    const std::string last = "https://x.test/\u00a0\u2027\u202f\u2065\u206a";
    EXPECT_EQ(driver.invoke("plugin:shell|open", {{"path", last}}), json({{"ok", nullptr}}));
    EXPECT_TRUE(eventually([&] {
        return read_file(record) == "[" + address + "]\n[mailto:someone@example.com]\n[" +
                                        long_address + "]\n[" + long_link + "]\n[" + last + "]\n";
    })) << read_file(record).size();
    driver.end_session();
    std::filesystem::remove_all(stub_folder);
}

TEST_F(FrameworkAppTest, ARestartedProcessServesThePageAndTakesItsMcpPortAgain) {
    const int port = free_loopback_port();
    const std::string token = "1f8e4c2a-7b1d-4e6f-9a3c-5d2b8e1f4a71";
    write_file(config_folder() / "settings.json", fmt::format(R"({{"mcp_port":{}}})", port));
    const char* data_home = std::getenv("XDG_DATA_HOME");
    ASSERT_NE(data_home, nullptr);
    const auto token_file = std::filesystem::path(data_home) / "dovrenik" / "mcp-token.txt";
    write_file(token_file, token);
    std::filesystem::permissions(
        token_file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    const std::string tools_list = R"({"jsonrpc":"2.0","id":1,"method":"tools/list","params":{}})";
    auto mcp_answers = [&] {
        const std::string answer = output_of(
            {"curl", "-sS", "--max-time", "3", "-H", "Content-Type: application/json", "--data",
             tools_list, fmt::format("http://127.0.0.1:{}/mcp?token={}", port, token)});
        return answer.find("\"tools\"") != std::string::npos;
    };

    WebDriver driver;
    start(driver);
    ASSERT_TRUE(eventually(mcp_answers));
    ASSERT_EQ(wait_for_windows(app_pid_, 1).size(), 1u);
    std::vector<pid_t> old_threads;
    for (const auto& entry :
         std::filesystem::directory_iterator(fmt::format("/proc/{}/task", app_pid_))) {
        const pid_t thread = std::atoi(entry.path().filename().c_str());
        if (thread != app_pid_) old_threads.push_back(thread);
    }
    ASSERT_FALSE(old_threads.empty());

    // The restart is asked for in the task after the script's answer, which usually
    // reaches WebDriver first; a process replaced before that leaves the script unanswered,
    // which is why the answer is not looked at. The state after is.
    (void)driver.run_async(
        "done(1); setTimeout(() => window.__dovrenik.invoke('plugin:process|restart'), 0);");
    // The same process, started again: none of its old threads is left, it has its main
    // window again, and its MCP server is on the port.
    ASSERT_TRUE(eventually([&] {
        for (pid_t thread : old_threads) {
            if (std::filesystem::exists(fmt::format("/proc/{}/task/{}", app_pid_, thread)))
                return false;
        }
        return windows_of(app_pid_).size() == 1;
    })) << "the process was not started again";
    EXPECT_TRUE(eventually(mcp_answers)) << "the restarted process did not bind the MCP port";
    // The page is drawn: far more than the one colour of an empty view. The window manager's
    // list is read anew each time: right after the restart it may still hold the old
    // process's window, gone from the server already, which shows nothing.
    EXPECT_TRUE(eventually([&] {
        const std::vector<XWindow> after = windows_of(app_pid_);
        return after.size() == 1 && colours_shown(after[0].id) > 20;
    })) << "the restarted window shows no page";
}

}  // namespace
}  // namespace dovrenik
