#pragma once
// What the tests of the application's life share: a profile of their own for the app or
// the driver, an MCP call, `dovrenik-driver serve` fed through a pipe, and what the X
// server holds down. Include it last: it brings Xlib's macros.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "app_test_support.hpp"
#include "process_support.hpp"
#include "test_files.hpp"

#include <X11/Xlib.h>
#include <X11/keysym.h>
#undef Status

namespace dovrenik::lifecycle_test {

using namespace std::chrono_literals;
using namespace process_test;
using namespace app_test;
using nlohmann::json;
using test_files::write_file;

inline const std::string macro_id = "7c1e2d3f-4a5b-4c6d-8e7f-901a2b3c4d5e";
inline const std::string mcp_token = "3a9f1c2e-5b7d-4e8f-a1c3-d5e7f9b1c3e5";

// Shift and the left button down, then a wait far longer than any test.
inline void store_holding_macro(const std::filesystem::path& config) {
    write_file(config / "macros" / (macro_id + ".json"),
               json({{"version", 1},
                     {"id", macro_id},
                     {"name", "hold"},
                     {"description", ""},
                     {"created_at", "2026-12-01T10:00:00Z"},
                     {"updated_at", "2026-12-01T10:00:00Z"},
                     {"events",
                      {{{"type", "mouse_move"}, {"delay", 0}, {"x", 1900}, {"y", 1060}},
                       {{"type", "key_down"}, {"delay", 0}, {"vk", 16}},
                       {{"type", "mouse_down"}, {"delay", 0}, {"button", "left"}},
                       {{"type", "wait"}, {"delay", 600000}}}},
                     {"folder", nullptr},
                     {"coord_origin", nullptr}})
                   .dump());
    write_file(config / "macros" / "index.json", json({{"version", 1},
                                                       {"entries",
                                                        {{{"id", macro_id},
                                                          {"name", "hold"},
                                                          {"event_count", 4},
                                                          {"updated_at", "2026-12-01T10:00:00Z"},
                                                          {"folder", nullptr}}}}})
                                                     .dump());
}

struct HeldInput {
    bool shift = false;
    bool left_button = false;
    bool control = false;
    bool operator==(const HeldInput&) const = default;
};

// What the X server holds down now.
inline HeldInput held_input() {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return {};
    char keys[32] = {};
    XQueryKeymap(display, keys);
    const auto down = [&keys](KeyCode code) { return (keys[code / 8] & (1 << (code % 8))) != 0; };
    const KeyCode shift = XKeysymToKeycode(display, XK_Shift_L);
    const KeyCode control = XKeysymToKeycode(display, XK_Control_L);
    Window root = 0, child = 0;
    int root_x = 0, root_y = 0, x = 0, y = 0;
    unsigned int mask = 0;
    XQueryPointer(display, DefaultRootWindow(display), &root, &child, &root_x, &root_y, &x, &y,
                  &mask);
    XCloseDisplay(display);
    return {down(shift), (mask & Button1Mask) != 0, down(control)};
}

// Where the pointer stands on the screen.
inline std::pair<int, int> pointer_position() {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return {-1, -1};
    Window root = 0, child = 0;
    int root_x = -1, root_y = -1, x = 0, y = 0;
    unsigned int mask = 0;
    XQueryPointer(display, DefaultRootWindow(display), &root, &child, &root_x, &root_y, &x, &y,
                  &mask);
    XCloseDisplay(display);
    return {root_x, root_y};
}

inline bool wait_for_held(HeldInput wanted, std::chrono::milliseconds timeout = 20s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (held_input() != wanted) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// The window the window manager calls active.
inline std::string active_window() {
    const std::string line = output_of({"xprop", "-root", "_NET_ACTIVE_WINDOW"});
    const auto hash = line.find("# ");
    if (hash == std::string::npos) return {};
    return line.substr(hash + 2, line.find_first_of(",\n", hash) - hash - 2);
}

// "0x1a00003" and "0x01a00003" name the same window.
inline unsigned long window_number(const std::string& id) { return std::stoul(id, nullptr, 16); }

inline bool wait_for_active(const std::string& window, std::chrono::milliseconds timeout = 15s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const std::string active = active_window();
        if (!active.empty() && window_number(active) == window_number(window)) return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(50ms);
    }
}

// A profile of its own: its configuration and data folders.
struct Profile {
    std::filesystem::path config;
    std::filesystem::path data;
    std::vector<std::string> environment() const {
        return {"env", "XDG_CONFIG_HOME=" + config.string(), "XDG_DATA_HOME=" + data.string()};
    }
};

inline Profile scratch_profile(const std::string& name) {
    const auto root = std::filesystem::path(std::getenv("HOME")) / "profiles" / name;
    std::filesystem::remove_all(root);
    return {root / "config", root / "data"};
}

// The app or the driver started with a profile of its own and an MCP port and token.
inline Child start_in(const Profile& profile, std::vector<std::string> program) {
    auto arguments = profile.environment();
    arguments.insert(arguments.end(), program.begin(), program.end());
    return Child(arguments);
}

inline void give_mcp(const Profile& profile, int port) {
    write_file(profile.config / "dovrenik" / "settings.json",
               fmt::format(R"({{"mcp_port":{}}})", port));
    const auto token_file = profile.data / "dovrenik" / "mcp-token.txt";
    write_file(token_file, mcp_token);
    std::filesystem::permissions(
        token_file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

// One MCP call over HTTP; the answer's text, empty when nothing answered.
inline std::string mcp_call(int port, const json& request) {
    return output_of({"curl", "-sS", "--max-time", "10", "-H", "Content-Type: application/json",
                      "--data", request.dump(),
                      fmt::format("http://127.0.0.1:{}/mcp?token={}", port, mcp_token)});
}

inline bool wait_for_mcp(int port, std::chrono::milliseconds timeout = 30s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (mcp_call(port, {{"jsonrpc", "2.0"}, {"id", 0}, {"method", "ping"}}).find("result") ==
           std::string::npos) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(100ms);
    }
    return true;
}

inline std::string run_holding_macro(int port) {
    return mcp_call(
        port, {{"jsonrpc", "2.0"},
               {"id", 1},
               {"method", "tools/call"},
               {"params", {{"name", "run_macro"}, {"arguments", {{"name_or_id", macro_id}}}}}});
}

// `dovrenik-driver serve` on a profile, its commands through a pipe that stays open
// until the test closes it or ends the driver, its output in a file. The pipe's end
// stays with this process alone, so closing it is the end of the driver's input.
class ServedDriver {
  public:
    ServedDriver(const Profile& profile, const std::filesystem::path& output) {
        int input[2];
        if (pipe2(input, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
        posix_spawn_file_actions_addclose(&actions, input[1]);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        auto arguments = profile.environment();
        arguments.insert(arguments.end(), {driver_binary, "serve"});
        auto argv = argv_of(arguments);
        if (posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(input[0]);
        input_ = input[1];
    }
    ~ServedDriver() {
        if (pid_ > 0) end_by(SIGKILL);
        if (input_ >= 0) close(input_);
    }
    ServedDriver(const ServedDriver&) = delete;
    ServedDriver& operator=(const ServedDriver&) = delete;

    bool started() const { return pid_ > 0; }
    bool send(const std::string& line) {
        const std::string text = line + "\n";
        return write(input_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    }
    void close_input() {
        if (input_ >= 0) close(input_);
        input_ = -1;
    }
    // The wait status once the driver has ended by itself; none when it still runs after
    // `patience` (a bound for a hang).
    std::optional<int> wait_for_end(std::chrono::milliseconds patience) {
        const auto deadline = std::chrono::steady_clock::now() + patience;
        for (;;) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return status;
            }
            if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
            std::this_thread::sleep_for(20ms);
        }
    }
    pid_t pid() const { return pid_; }
    // The wait status after the signal.
    int end_by(int signal_number) {
        kill(pid_, signal_number);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        return status;
    }

  private:
    pid_t pid_ = -1;
    int input_ = -1;
};

inline std::string read_text(const std::filesystem::path& path) {
    std::ifstream input(path);
    return {std::istreambuf_iterator<char>(input), std::istreambuf_iterator<char>()};
}

inline bool wait_for_text(const std::filesystem::path& path, const std::string& text,
                          std::chrono::milliseconds timeout = 20s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (read_text(path).find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

}  // namespace dovrenik::lifecycle_test
