/*
 * Checks how the program asks the desktop for its helper tools and the pointer position, and how
 * it drives the small player window. Shell scripts in a temporary folder stand in for the outside
 * programs: FakeTools points PATH at that folder, the router then runs a command, and the test
 * compares the answer text and the log of probed names. PATH belongs to the whole process, so a
 * FakeTools object has to live as long as the calls that depend on it. The window tests hand the
 * router a FakeWindows object instead and read back the requests it noted.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "command_test_support.hpp"
#include "commands/settings_commands.hpp"
#include "platform/system/desktop_tools.hpp"

namespace dovrenik {
namespace {

using namespace std::chrono_literals;
using dovrenik::CursorPos;
using dovrenik::parse_cursor_position;
using testing_support::RouterFixture;

// The output is split at white space, and a piece counts when it starts with x: or y: and the rest
// is entirely a 32-bit integer with an optional sign. A bad number gives 0 for its own coordinate
// and leaves the other alone: 2147483648 is one past the range and becomes 0, not the nearest
// limit.
TEST(ParseCursorPosition, ReadsXAndYPiecesOnly) {
    struct Case {
        std::string output;
        CursorPos expected;
    };
    const std::vector<Case> cases = {
        {"x:100 y:-20 screen:0 window:12345\n", {100, -20}},
        {"x:+7 y:8", {7, 8}},
        {"x: y:5", {0, 5}},
        {"x:1.5 y:12a", {0, 0}},
        {"x:2147483647 y:-2147483648", {2147483647, -2147483648}},
        {"x:2147483648 y:-2147483649", {0, 0}},
        {"x:99999999999999999999 y:3", {0, 3}},
        {"X:5 Y:6", {0, 0}},  // capital letters are other pieces
        {"x:1 x:2", {2, 0}},  // a later piece overwrites
        {"x:1\ty:2\r\n", {1, 2}},
        {"x:3\u3000y:4", {3, 4}},  // Unicode white space splits too
        {"x:3\u00a0y:4", {3, 4}},
        {"x:5\xff y:6", {0, 6}},  // an invalid byte spoils its piece only
        {"x:+-5 y:--1", {0, 0}},
        {"", {0, 0}},
        {"   ", {0, 0}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse_cursor_position(c.output), c.expected) << c.output;
    }
}

// A folder of fake outside programs that becomes the whole search path.
class FakeTools {
  public:
    FakeTools() {
        // mkdtemp writes the chosen name over the X letters, so this has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/dovrenik_fake_tools_XXXXXX";
        folder_ = ::mkdtemp(pattern);
        const char* path = std::getenv("PATH");
        // Copied before setenv runs, because the pointer from getenv may no longer be valid once
        // the variable changes.
        saved_path_ = path ? path : "";
        ::setenv("PATH", folder_.c_str(), 1);
    }
    ~FakeTools() {
        ::setenv("PATH", saved_path_.c_str(), 1);
        std::filesystem::remove_all(folder_);
    }
    void add(const std::string& name, const std::string& body) {
        auto path = folder_ / name;
        // The temporary stream closes at the end of this statement, so the script is complete
        // before it can be started. An existing script of the same name is replaced. The
        // interpreter is given by its full path because PATH holds nothing but the fakes.
        std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    }
    // A `which` that notes every name it is asked about and finds the fakes here.
    void add_which() {
        // The bracket test comes last, so its result is the exit status of the script: 0 when an
        // executable of that name lies in the folder.
        add("which", "echo \"$1\" >> '" + log_path().string() + "'\n[ -x '" + folder_.string() +
                         "'/\"$1\" ]");
    }
    std::filesystem::path log_path() const { return folder_ / "which.log"; }
    // If nothing was probed there is no log, and the result is an empty string.
    std::string probed() const {
        std::ifstream file(log_path());
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

  private:
    std::filesystem::path folder_;
    std::string saved_path_;
};

std::string setup_status(bool xdotool, bool wmctrl, bool notify, bool dialog, bool needs) {
    auto flag = [](bool value) { return value ? "true" : "false"; };
    // The answers are compared as text, so the order of the keys counts as well as their values.
    return std::string(R"({"os":"linux","xdotool":)") + flag(xdotool) + R"(,"wmctrl":)" +
           flag(wmctrl) + R"(,"notify_send":)" + flag(notify) + R"(,"zenity_or_kdialog":)" +
           flag(dialog) + R"(,"accessibility_granted":true,"needs_setup":)" + flag(needs) + "}";
}

TEST(CheckPlatformSetup, WithoutWhichEveryProbeFails) {
    FakeTools tools;
    RouterFixture route;
    EXPECT_EQ(route("check_platform_setup"), setup_status(false, false, false, false, true));
}

TEST(CheckPlatformSetup, ProbesInOrderAndAsksForKdialogOnlyWithoutZenity) {
    FakeTools tools;
    tools.add_which();
    RouterFixture route;
    // Empty scripts are enough here, since the fake which looks at the executable bit and does not
    // run them.
    for (const char* name : {"xdotool", "wmctrl", "notify-send", "zenity"}) tools.add(name, "");
    EXPECT_EQ(route("check_platform_setup"), setup_status(true, true, true, true, false));
    EXPECT_EQ(tools.probed(), "xdotool\nwmctrl\nnotify-send\nzenity\n");
}

TEST(CheckPlatformSetup, KdialogStandsInForZenity) {
    FakeTools tools;
    tools.add_which();
    tools.add("kdialog", "");
    tools.add("wmctrl", "");
    RouterFixture route;
    // The dialog entry is true through kdialog alone, while setup is still needed with xdotool and
    // notify-send absent.
    EXPECT_EQ(route("check_platform_setup"), setup_status(false, true, false, true, true));
    EXPECT_EQ(tools.probed(), "xdotool\nwmctrl\nnotify-send\nzenity\nkdialog\n");
}

TEST(GetCursorPos, ReadsWhatXdotoolPrints) {
    FakeTools tools;
    // The fake prints a position just when its first argument is getmouselocation, so a call with
    // another argument would be answered with zeros.
    tools.add("xdotool", "[ \"$1\" = getmouselocation ] && echo 'x:100 y:-20 screen:0 window:7'");
    RouterFixture route;
    EXPECT_EQ(route("get_cursor_pos"), R"({"x":100,"y":-20})");
}

TEST(GetCursorPos, ReadsTheOutputAlsoAfterAFailureAndGivesZeroForNothing) {
    FakeTools tools;
    tools.add("xdotool", "echo 'x:5 y:6'; echo 'Cannot open display' >&2; exit 1");
    RouterFixture route;
    EXPECT_EQ(route("get_cursor_pos"), R"({"x":5,"y":6})");
    tools.add("xdotool", "exit 1");
    EXPECT_EQ(route("get_cursor_pos"), R"({"x":0,"y":0})");
}

// A tool that cannot be started is an error with an install hint, unlike one that starts and
// fails, which still gives a position.
TEST(GetCursorPos, NamesXdotoolWhenItIsMissing) {
    FakeTools tools;
    RouterFixture route;
    EXPECT_EQ(
        route("get_cursor_pos"),
        "ERR xdotool が見つかりません。`sudo apt install xdotool` でインストールしてください");
}

TEST(GetCursorPos, AHungXdotoolIsGivenUp) {
    FakeTools tools;
    // exec turns the shell itself into sleep, so no child is left holding the output pipe when the
    // process is ended. The x printed before the hang is kept, and y stays 0.
    tools.add("xdotool", "echo x:9; exec /bin/sleep 60");
    RouterFixture route;
    auto begin = std::chrono::steady_clock::now();
    EXPECT_EQ(route("get_cursor_pos"), R"({"x":9,"y":0})");
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 10s);
}

TEST(MiniPlayer, OpensOnceFocusesAfterwardsAndClosesQuietly) {
    testing_support::FakeWindows windows;
    RouterFixture route({}, &windows);
    EXPECT_EQ(route("close_mini_player"), "null");       // none open: nothing happens
    EXPECT_EQ(route("start_mini_player_drag"), "null");  // the same
    EXPECT_EQ(route("open_mini_player"), "null");
    EXPECT_EQ(route("open_mini_player"), "null");  // a failed focus is ignored
    ASSERT_EQ(windows.open.size(), 1u);
    const WindowOptions& window = windows.open.front();
    EXPECT_EQ(window.label, "mini_player");
    EXPECT_EQ(window.title, "dovrenik");
    EXPECT_EQ(window.url, "dovrenik://localhost/");
    EXPECT_EQ(window.width, 300);
    EXPECT_EQ(window.height, 56);
    EXPECT_FALSE(window.resizable);
    EXPECT_FALSE(window.decorated);
    EXPECT_TRUE(window.always_on_top);
    EXPECT_EQ(route("start_mini_player_drag"), "null");
    EXPECT_EQ(route("close_mini_player"), "null");
    EXPECT_EQ(route("open_mini_player"), "null");  // built again after closing
    // Seven calls leave five requests: the first close and drag find no window and ask for
    // nothing, and the second open asks for focus instead of a new window.
    EXPECT_EQ(windows.requests, (std::vector<std::string>{"create mini_player", "focus mini_player",
                                                          "drag mini_player", "close mini_player",
                                                          "create mini_player"}));
}

TEST(MiniPlayer, WindowFailuresAreAnsweredWithTheirText) {
    testing_support::FakeWindows windows;
    RouterFixture route({}, &windows);
    windows.create_error = "window refused";
    EXPECT_EQ(route("open_mini_player"), "ERR window refused");
    windows.create_error.clear();
    // The window has to be open here, or the drag below would be answered with null before it
    // could meet its error.
    ASSERT_EQ(route("open_mini_player"), "null");
    windows.drag_error = "no pointer grab";
    EXPECT_EQ(route("start_mini_player_drag"), "ERR no pointer grab");
}

TEST(MiniPlayer, WithoutWindowsOnlyOpeningFails) {
    RouterFixture route;  // the driver's handle: no windows at all
    EXPECT_THAT(route("open_mini_player"), testing::StartsWith("ERR "));
    EXPECT_EQ(route("close_mini_player"), "null");
    EXPECT_EQ(route("start_mini_player_drag"), "null");
}

}  // namespace
}  // namespace dovrenik
