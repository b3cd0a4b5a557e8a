// The first start of the real application under Xvfb, driven through WebDriver: an empty
// profile shows the welcome above the help, then the check of this machine's desktop tools,
// then the help; a second start after that shows none of them.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app_test_support.hpp"
#include "process_support.hpp"

namespace dovrenik {
namespace {

using namespace process_test;
using namespace app_test;
using nlohmann::json;
namespace fs = std::filesystem;

fs::path home_of(const char* variable) {
    const char* folder = std::getenv(variable);
    return fs::path(folder != nullptr ? folder : "/nonexistent") / "dovrenik";
}

bool installed(const std::string& program) { return run_to_end({"which", program}).status == 0; }

// The install line the setup card should offer on this machine, empty when nothing is missing.
std::string expected_install_command() {
    std::string packages;
    const auto want = [&](bool present, const std::string& package) {
        if (!present) packages += (packages.empty() ? "" : " ") + package;
    };
    want(installed("xdotool"), "xdotool");
    want(installed("wmctrl"), "wmctrl");
    want(installed("notify-send"), "libnotify-bin");
    want(installed("zenity") || installed("kdialog"), "zenity");
    return packages.empty() ? "" : "sudo apt install -y " + packages;
}

// Beside the shared kit: the dialogs shown, a button by its text, the stored flags.
const std::string first_run_kit = R"JS(
  const dialogs = () => [...document.querySelectorAll('[role="dialog"]')].map((d) => d.getAttribute('aria-label'));
  const buttonOf = (root, text) => [...root.querySelectorAll('button')].find((b) => b.textContent.trim() === text);
  const flags = () => ['dovrenik_onboarding_v1', 'dovrenik_platform_setup_v1', 'dovrenik_help_seen']
    .map((key) => localStorage.getItem(key));
)JS";

class FirstRunAppTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under tests/platform/x11/run-with-x";
        ASSERT_TRUE(fs::exists(app_binary));
        // An empty profile: no page storage left by an earlier test, Japanese by default.
        fs::remove_all(home_of("XDG_DATA_HOME") / "webview");
        fs::create_directories(home_of("XDG_CONFIG_HOME"));
        std::ofstream(home_of("XDG_CONFIG_HOME") / "settings.json")
            << json({{"mcp_port", free_loopback_port()}}).dump(2);
    }

    void start_app() {
        app_ = std::make_unique<AppUnderTest>();
        ASSERT_TRUE(app_->start());
    }

    // As a user ends it, so that what the page stored has reached the disk.
    void stop_app() {
        EXPECT_TRUE(app_->stop()) << "the app did not end when its window closed";
        app_.reset();
    }

    json run(const std::string& body) { return run_in_page(app_->driver(), first_run_kit, body); }

    std::unique_ptr<AppUnderTest> app_;
};

TEST_F(FirstRunAppTest, AnEmptyProfileIsWelcomedOnceThenToldWhatIsMissingThenHelped) {
    const std::string command = expected_install_command();
    start_app();
    const json first = run(R"JS(
        const card = await waitFor(() => document.querySelector('[data-testid="onboarding-dialog"]'));
        const rect = card.getBoundingClientRect();
        const top = document.elementFromPoint(rect.x + rect.width / 2, rect.y + 10)
          ?.closest('[role="dialog"]')?.getAttribute('aria-label');
        done({ dialogs: dialogs(), top, flags: flags() });)JS");
    EXPECT_EQ(first, json({{"dialogs", json::array({"dovrenik の使い方", "dovrenik へようこそ"})},
                           {"top", "dovrenik へようこそ"},
                           {"flags", json::array({nullptr, nullptr, nullptr})}}));

    const json setup = run(R"JS(
        const card = document.querySelector('[data-testid="onboarding-dialog"]');
        for (const label of ['次へ', '次へ', '始める']) buttonOf(card, label).click();
        await waitFor(() => localStorage.getItem('dovrenik_onboarding_v1') === '1');
        // The tool check either shows its card or closes by itself.
        await waitFor(() => document.querySelector('[data-testid="platform-setup-dialog"]') ||
                            localStorage.getItem('dovrenik_platform_setup_v1') === '1');
        const shown = document.querySelector('[data-testid="platform-setup-dialog"]');
        const command = shown ? shown.querySelector('[data-testid="install-command"]')?.textContent ?? '' : '';
        if (shown) buttonOf(shown, '閉じる').click();
        done({ shown: !!shown, command, dialogs: dialogs() });)JS");
    EXPECT_EQ(setup, json({{"shown", !command.empty()},
                           {"command", command},
                           {"dialogs", json::array({"dovrenik の使い方"})}}));

    EXPECT_EQ(run(R"JS(
        buttonOf(document.querySelector('[data-testid="help-dialog"]'), '閉じる').click();
        await waitFor(() => dialogs().length === 0);
        done(flags());)JS"),
              json::array({"1", "1", "1"}));
    stop_app();

    start_app();
    EXPECT_EQ(run(R"JS(
        // The sidebar shows its dialogs from its first drawing on, in the same commit.
        await waitFor(() => document.readyState === 'complete' && document.querySelector('[data-tab="rec"]'));
        done({ dialogs: dialogs(), flags: flags() });)JS"),
              json({{"dialogs", json::array()}, {"flags", json::array({"1", "1", "1"})}}));
}

}  // namespace
}  // namespace dovrenik
