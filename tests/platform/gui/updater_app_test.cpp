// The updater's operations in the real application under Xvfb: this build has no update
// key, so both refuse with their text; and the restart after an install (a new program
// renamed over the running one, as the updater installs it) starts the new program.

#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "app_test_support.hpp"
#include "process_support.hpp"
#include "test_files.hpp"

namespace dovrenik {
namespace {

using test_files::read_file;

using namespace process_test;
using namespace app_test;
using nlohmann::json;
namespace fs = std::filesystem;

TEST(UpdaterAppTest, AnUnconfiguredBuildRefusesAndARestartAfterAnInstallStartsTheNewProgram) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under tests/x11/run-with-x";
    fs::create_directories(config_folder());
    std::ofstream(config_folder() / "settings.json")
        << json({{"mcp_port", free_loopback_port()}}).dump(2);

    char pattern[] = "/tmp/dovrenik-updater-app-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const fs::path folder = pattern;
    const fs::path installed = folder / "dovrenik";
    fs::copy_file(app_binary, installed);
    fs::permissions(installed, fs::perms(0755));

    WebDriver driver;
    ASSERT_TRUE(driver.start_session(installed.string(), {"--allow-automation"}));
    const pid_t app = pid_of_window_titled("dovrenik", std::chrono::seconds(90));

    const std::string not_configured =
        "Updates are not configured for this build: it was built without an update signing key.";
    EXPECT_EQ(driver.invoke("plugin:updater|check"), json({{"err", not_configured}}));
    EXPECT_EQ(driver.invoke("plugin:updater|download_and_install", {{"id", "x"}}),
              json({{"err", not_configured}}));

    const fs::path staged = folder / ".dovrenik-update-test";
    const fs::path started = folder / "started";
    // Written aside and renamed, so that the file is whole once it exists.
    std::ofstream(staged) << "#!/bin/sh\nprintf '%s' \"$0\" > '" << started.string()
                          << ".part' && mv '" << started.string() << ".part' '" << started.string()
                          << "'\n";
    fs::permissions(staged, fs::perms(0755));
    fs::rename(staged, installed);

    // Asked for in the task after the script's answer; whether that answer reaches
    // WebDriver before the process is replaced does not matter, only what starts after.
    (void)driver.run_async(
        "done(1); setTimeout(() => window.__dovrenik.invoke('plugin:process|restart'), 0);");
    for (int attempt = 0; attempt < 1800 && !fs::exists(started); ++attempt)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(read_file(started), installed.string());

    if (app > 0 && ::kill(app, 0) == 0) ::kill(app, SIGKILL);
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

}  // namespace
}  // namespace dovrenik
