#pragma once
// Helpers for tests of the real application process: child processes started with an
// argument list and stopped by pid, the X windows of a process as the window manager sees
// them, and a small WebDriver client for Debian's WebKitWebDriver.

#include <fcntl.h>
#include <httplib.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include <xcb/xcb.h>
#include <nlohmann/json.hpp>

extern char** environ;

namespace dovrenik::process_test {

using namespace std::chrono_literals;

inline std::vector<char*> argv_of(std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    return argv;
}

// A started child; stopped by its pid when the test lets go of it.
class Child {
  public:
    Child() = default;
    explicit Child(std::vector<std::string> arguments, bool quiet = true) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (quiet) {
            posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        }
        auto argv = argv_of(arguments);
        if (posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    Child(Child&& other) noexcept : pid_(std::exchange(other.pid_, -1)) {}
    Child& operator=(Child&& other) noexcept {
        stop();
        pid_ = std::exchange(other.pid_, -1);
        return *this;
    }
    ~Child() { stop(); }

    pid_t pid() const { return pid_; }

    // The exit status once the child has ended within `timeout`.
    std::optional<int> wait_for_exit(std::chrono::milliseconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (pid_ > 0) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
            std::this_thread::sleep_for(20ms);
        }
        return std::nullopt;
    }

    void stop() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        if (!wait_for_exit(3s) && pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        pid_ = -1;
    }

  private:
    pid_t pid_ = -1;
};

// Runs a program to its end and answers its standard output; its wait status goes to
// `status` when asked for (-1: it did not start).
inline std::string output_of(std::vector<std::string> arguments, int* status = nullptr) {
    if (status != nullptr) *status = -1;
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipe_ends[0]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    auto argv = argv_of(arguments);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipe_ends[1]);
    std::string output;
    if (spawned == 0) {
        char buffer[4096];
        ssize_t count;
        while ((count = read(pipe_ends[0], buffer, sizeof buffer)) > 0)
            output.append(buffer, count);
        waitpid(pid, status, 0);
    }
    close(pipe_ends[0]);
    return output;
}

struct Finished {
    int status = -1;
    std::string error_output;
};

// Runs a program to its end; answers its exit status and standard error.
inline Finished run_to_end(std::vector<std::string> arguments) {
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipe_ends[0]);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    auto argv = argv_of(arguments);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipe_ends[1]);
    Finished finished;
    if (spawned == 0) {
        char buffer[4096];
        ssize_t count;
        while ((count = read(pipe_ends[0], buffer, sizeof buffer)) > 0) {
            finished.error_output.append(buffer, count);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        finished.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    close(pipe_ends[0]);
    return finished;
}

// The position of a window's top-left corner on the root window, from xwininfo.
inline std::pair<int, int> position(const std::string& window) {
    std::istringstream lines(output_of({"xwininfo", "-id", window}));
    std::string line;
    int x = 0, y = 0;
    while (std::getline(lines, line)) {
        if (line.find("Absolute upper-left X:") != std::string::npos)
            x = std::atoi(line.substr(line.find(':') + 1).c_str());
        if (line.find("Absolute upper-left Y:") != std::string::npos)
            y = std::atoi(line.substr(line.find(':') + 1).c_str());
    }
    return {x, y};
}

struct XWindow {
    std::string id;
    pid_t pid = 0;
    std::string title;
};

// The window manager's client list as `wmctrl -l -p` prints it, and only a whole one:
// `wmctrl` dies of an X error midway when a window of the list is already gone before
// the window manager has seen it go (a window just closed), so it is then asked again.
inline std::string managed_window_list() {
    const auto deadline = std::chrono::steady_clock::now() + 60s;  // a bound for a hang
    while (true) {
        int status = -1;
        std::string listed = output_of({"wmctrl", "-l", "-p"}, &status);
        if (status == 0 || std::chrono::steady_clock::now() > deadline) return listed;
        std::this_thread::sleep_for(20ms);
    }
}

// The managed windows of `pid`, from the window manager's client list.
inline std::vector<XWindow> windows_of(pid_t pid) {
    std::vector<XWindow> windows;
    std::istringstream lines(managed_window_list());
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        XWindow window;
        std::string desktop, host;
        fields >> window.id >> desktop >> window.pid >> host;
        std::getline(fields, window.title);
        if (!window.title.empty() && window.title.front() == ' ') window.title.erase(0, 1);
        if (window.pid == pid) windows.push_back(window);
    }
    return windows;
}

inline std::vector<XWindow> wait_for_windows(pid_t pid, std::size_t count,
                                             std::chrono::milliseconds timeout = 90s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    auto windows = windows_of(pid);
    while (windows.size() != count && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(50ms);
        windows = windows_of(pid);
    }
    return windows;
}

// The pid that owns the first managed window titled `title`, or 0.
inline pid_t pid_of_window_titled(const std::string& title, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        std::istringstream lines(managed_window_list());
        std::string line;
        while (std::getline(lines, line)) {
            std::istringstream fields(line);
            std::string id, desktop, host, rest;
            pid_t pid = 0;
            fields >> id >> desktop >> pid >> host;
            std::getline(fields, rest);
            if (rest == " " + title) return pid;
        }
        std::this_thread::sleep_for(50ms);
    }
    return 0;
}

// True while `pid` runs; one that has ended but is not reaped yet counts as ended.
inline bool running(pid_t pid) {
    if (pid <= 0 || kill(pid, 0) != 0) return false;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    const std::string text((std::istreambuf_iterator<char>(stat)), {});
    // The state follows the parenthesised command name, which may hold anything.
    const auto name_end = text.rfind(')');
    return name_end == std::string::npos || name_end + 2 >= text.size() ||
           text[name_end + 2] != 'Z';
}

// False when `pid` still runs after `patience`.
inline bool wait_until_ended(pid_t pid, std::chrono::milliseconds patience) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (running(pid)) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// Ends the application `pid` the way a user does: each of its windows closed through the
// window manager (again for one that opened meanwhile), then the process waited for, so
// that what it keeps on disk is written as it would be. Only a process still running
// after `patience` is killed; the answer is then false.
inline bool close_like_a_user(pid_t pid, std::chrono::milliseconds patience = 90s) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (running(pid) && std::chrono::steady_clock::now() < deadline) {
        for (const auto& window : windows_of(pid)) output_of({"wmctrl", "-i", "-c", window.id});
        if (wait_until_ended(pid, 5s)) return true;
    }
    if (!running(pid)) return true;
    kill(pid, SIGKILL);
    wait_until_ended(pid, 30s);
    return false;
}

inline std::string xprop(const std::string& window, const std::string& property) {
    return output_of({"xprop", "-id", window, property});
}

// Inner size of a window, from xwininfo.
inline std::pair<int, int> inner_size(const std::string& window) {
    std::istringstream lines(output_of({"xwininfo", "-id", window}));
    std::string line;
    int width = 0, height = 0;
    while (std::getline(lines, line)) {
        if (line.find("Width:") != std::string::npos)
            width = std::atoi(line.substr(line.find(':') + 1).c_str());
        if (line.find("Height:") != std::string::npos)
            height = std::atoi(line.substr(line.find(':') + 1).c_str());
    }
    return {width, height};
}

// The colours `window` shows (0xRRGGBB), read from the window itself as the X server
// holds it (none while it is not viewable). Not through `import -window ID`: under load it
// hung for good waiting for an event of the window while the X server stayed grabbed, so
// that no other client was served. `window` is a number as xdotool (decimal) or wmctrl
// (0x…) prints it.
inline std::unordered_set<std::uint32_t> window_colours(const std::string& window) {
    std::unordered_set<std::uint32_t> colours;
    std::unique_ptr<xcb_connection_t, void (*)(xcb_connection_t*)> connection(
        xcb_connect(nullptr, nullptr), &xcb_disconnect);
    if (xcb_connection_has_error(connection.get())) return colours;
    const auto id = static_cast<xcb_window_t>(std::strtoul(window.c_str(), nullptr, 0));
    std::unique_ptr<xcb_get_geometry_reply_t, void (*)(void*)> geometry(
        xcb_get_geometry_reply(connection.get(), xcb_get_geometry(connection.get(), id), nullptr),
        &std::free);
    if (!geometry) return colours;
    std::unique_ptr<xcb_get_image_reply_t, void (*)(void*)> image(
        xcb_get_image_reply(connection.get(),
                            xcb_get_image(connection.get(), XCB_IMAGE_FORMAT_Z_PIXMAP, id, 0, 0,
                                          geometry->width, geometry->height, ~0u),
                            nullptr),
        &std::free);
    if (!image || image->depth != 24) return colours;
    // 24 bits of colour in 32-bit pixels (blue first), as Xvfb's screen has them.
    const std::uint8_t* pixels = xcb_get_image_data(image.get());
    const int length = xcb_get_image_data_length(image.get());
    for (int offset = 0; offset + 3 < length; offset += 4) {
        colours.insert(std::uint32_t{pixels[offset]} | std::uint32_t{pixels[offset + 1]} << 8 |
                       std::uint32_t{pixels[offset + 2]} << 16);
    }
    return colours;
}

// How many colours `window` shows (0 while it is not viewable).
inline int colours_shown(const std::string& window) {
    return static_cast<int>(window_colours(window).size());
}

// A loopback port taken (bound and listened on) for as long as the object lives.
class TakenLoopbackPort {
  public:
    // Close-on-exec: a child the test starts must not keep the port taken after the test
    // lets go of it.
    TakenLoopbackPort() : socket_fd_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(socket_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(socket_fd_, 1);
        socklen_t length = sizeof address;
        getsockname(socket_fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
    }
    ~TakenLoopbackPort() {
        if (socket_fd_ >= 0) close(socket_fd_);
    }
    TakenLoopbackPort(const TakenLoopbackPort&) = delete;
    TakenLoopbackPort& operator=(const TakenLoopbackPort&) = delete;
    int port() const { return port_; }

  private:
    int socket_fd_;
    int port_ = 0;
};

// A loopback port no other test takes while this one runs. A port the kernel picks for a
// listener that is then closed is free only for a moment: the kernel hands the same range
// out to every outgoing connection, and another test may pick the same port. So the port
// comes from below that range, is free now, and is reserved by a lock on a file of its
// own, shared by every test program and script on the machine and let go of when the
// holder ends.
class ReservedLoopbackPort {
  public:
    ReservedLoopbackPort() {
        int lowest_ephemeral = 32768;
        std::ifstream("/proc/sys/net/ipv4/ip_local_port_range") >> lowest_ephemeral;
        const int first = std::max(1024, lowest_ephemeral - 8192);
        const int count = lowest_ephemeral - first;
        const std::string folder = "/tmp/dovrenik-test-ports";
        mkdir(folder.c_str(), 0777);
        const int start = static_cast<int>(
            std::chrono::steady_clock::now().time_since_epoch().count() ^ getpid());
        for (int step = 0; step < count && port_ == 0; ++step) {
            const int candidate =
                first + static_cast<int>((static_cast<unsigned>(start) + step) % count);
            const std::string lock = folder + "/" + std::to_string(candidate);
            const int fd = open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
            if (fd < 0) continue;
            if (flock(fd, LOCK_EX | LOCK_NB) == 0 && listenable(candidate)) {
                lock_fd_ = fd;
                port_ = candidate;
            } else {
                close(fd);
            }
        }
    }
    ~ReservedLoopbackPort() {
        if (lock_fd_ >= 0) close(lock_fd_);
    }
    ReservedLoopbackPort(const ReservedLoopbackPort&) = delete;
    ReservedLoopbackPort& operator=(const ReservedLoopbackPort&) = delete;
    int port() const { return port_; }

  private:
    static bool listenable(int port) {
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        const bool bound = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        close(fd);
        return bound;
    }

    int lock_fd_ = -1;
    int port_ = 0;
};

// A reserved port kept for the rest of the test program: the process it is handed to may
// take it at any time before then.
inline int free_loopback_port() {
    static std::mutex mutex;
    static std::vector<std::unique_ptr<ReservedLoopbackPort>> reserved;
    std::lock_guard lock(mutex);
    reserved.push_back(std::make_unique<ReservedLoopbackPort>());
    return reserved.back()->port();
}

// WebKitWebDriver on a loopback port, and one session at a time.
class WebDriver {
  public:
    WebDriver()
        : port_(free_loopback_port()),
          driver_({"WebKitWebDriver", "--port=" + std::to_string(port_)}) {
        // It answers once it listens; a loaded machine may take its time starting it.
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (!reachable() && running(driver_.pid()) &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(50ms);
    }

    bool reachable() {
        httplib::Client client("127.0.0.1", port_);
        client.set_connection_timeout(1, 0);
        return static_cast<bool>(client.Get("/status"));
    }

    // Starts the application under automation; false when no session came up in time.
    bool start_session(const std::string& binary, const std::vector<std::string>& arguments,
                       int timeout_seconds = 120) {
        nlohmann::json capabilities = {
            {"capabilities",
             {{"alwaysMatch",
               {{"webkitgtk:browserOptions", {{"binary", binary}, {"args", arguments}}},
                // A script waits in the page for what it needs; past its own waits
                // (90 s at most) nothing is left to come.
                {"timeouts", {{"script", 120000}}}}}}}};
        auto answer = request("POST", "/session", capabilities, timeout_seconds);
        if (!answer || !answer->contains("value") || !(*answer)["value"].contains("sessionId")) {
            return false;
        }
        session_ = (*answer)["value"]["sessionId"].get<std::string>();
        return true;
    }

    // Runs `body` in the page; it ends by calling `done(value)`. Answers the value.
    std::optional<nlohmann::json> run_async(const std::string& body) {
        const std::string script = "const done = arguments[arguments.length - 1];" + body;
        auto answer = request("POST", "/session/" + session_ + "/execute/async",
                              {{"script", script}, {"args", nlohmann::json::array()}}, 150);
        if (!answer || !answer->contains("value")) return std::nullopt;
        return (*answer)["value"];
    }

    // Calls a command from the page; answers {"ok": value} or {"err": text}.
    nlohmann::json invoke(const std::string& name,
                          const nlohmann::json& args = nlohmann::json::object()) {
        auto answer =
            run_async("window.__dovrenik.invoke(" + nlohmann::json(name).dump() + ", " +
                      args.dump() + ").then((r) => done({ ok: r }), (e) => done({ err: e }));");
        return answer.value_or(nlohmann::json("no answer"));
    }

    // The browsing contexts of the session: one per window that automation controls.
    std::vector<std::string> window_handles() {
        auto answer = request("GET", "/session/" + session_ + "/window/handles", nullptr, 60);
        std::vector<std::string> handles;
        if (answer && answer->contains("value") && (*answer)["value"].is_array()) {
            for (const auto& handle : (*answer)["value"])
                handles.push_back(handle.get<std::string>());
        }
        return handles;
    }

    bool switch_to_window(const std::string& handle) {
        auto answer = request("POST", "/session/" + session_ + "/window", {{"handle", handle}}, 60);
        return answer && answer->contains("value") && (*answer)["value"].is_null();
    }

    void end_session() {
        if (session_.empty()) return;
        request("DELETE", "/session/" + session_, nullptr, 10);
        session_.clear();
    }

  private:
    std::optional<nlohmann::json> request(const std::string& method, const std::string& path,
                                          const nlohmann::json& body, int timeout_seconds) {
        httplib::Client client("127.0.0.1", port_);
        client.set_connection_timeout(2, 0);
        client.set_read_timeout(timeout_seconds, 0);
        client.set_write_timeout(5, 0);
        httplib::Result result = method == "POST"
                                     ? client.Post(path.c_str(), body.dump(), "application/json")
                                 : method == "GET" ? client.Get(path.c_str())
                                                   : client.Delete(path.c_str());
        if (!result) return std::nullopt;
        auto parsed = nlohmann::json::parse(result->body, nullptr, false);
        if (parsed.is_discarded()) return std::nullopt;
        return parsed;
    }

    int port_;
    Child driver_;
    std::string session_;
};

}  // namespace dovrenik::process_test
