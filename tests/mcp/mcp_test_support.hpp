#pragma once
// A real MCP server on a free loopback port with fake engine parts, private XDG folders,
// and a raw HTTP client, so that tests see exactly the bytes a peer sees.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "mcp/server.hpp"
#include "mcp/tool_environment.hpp"
#include "service/mcp_token.hpp"

namespace dovrenik::mcp::testing {

// The number after `key` (such as "VmRSS:" or "Threads:") in this process's status.
inline std::size_t process_status_number(std::string_view key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(key, 0) == 0) return std::stoul(line.substr(key.size()));
    }
    return 0;
}

// Points XDG_CONFIG_HOME, XDG_DATA_HOME and HOME at a fresh folder for one test.
class PrivateFolders {
  public:
    PrivateFolders() {
        char pattern[] = "/tmp/dovrenik-mcp-test-XXXXXX";
        root_ = ::mkdtemp(pattern);
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "HOME"}) {
            const char* old = std::getenv(name);
            saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        }
        ::setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
        ::setenv("HOME", (root_ / "home").c_str(), 1);
        std::filesystem::create_directories(root_ / "home");
    }
    ~PrivateFolders() {
        for (const auto& [name, value] : saved_) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path config_dir() const { return root_ / "config" / "dovrenik"; }
    std::filesystem::path token_file() const {
        return root_ / "data" / "dovrenik" / "mcp-token.txt";
    }

  private:
    std::filesystem::path root_;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

class RecordingEvents : public EventSink {
  public:
    void emit(std::string_view name, std::string payload_json) override {
        std::lock_guard lock(mutex_);
        events_.emplace_back(std::string(name), std::move(payload_json));
    }
    std::vector<std::pair<std::string, std::string>> events() {
        std::lock_guard lock(mutex_);
        return events_;
    }

  private:
    std::mutex mutex_;
    std::vector<std::pair<std::string, std::string>> events_;
};

// Starts "runs" by claiming the runner's flags as the engine does (RunFlags::try_start);
// a test ends them by clearing the flag.
class FakeLauncher : public RunLauncher {
  public:
    FakeLauncher(RunFlags& player, RunFlags& runner) : player_(player), runner_(runner) {}

    StartOutcome start_macro(const MacroData& macro, double speed,
                             std::uint32_t loop_count) override {
        if (!player_.try_start()) return StartOutcome::AlreadyRunning;
        std::lock_guard lock(mutex_);
        macro_starts.push_back({macro.name, speed, loop_count, macro.events.size()});
        return StartOutcome::Started;
    }

    Result<StartOutcome> start_script(const std::string& script_name, StatementList statements,
                                      double speed, std::uint32_t loop_count) override {
        if (scripts_unavailable) return Error("unavailable");
        if (!runner_.try_start()) return StartOutcome::AlreadyRunning;
        std::lock_guard lock(mutex_);
        script_starts.push_back({script_name, speed, loop_count, statements.size()});
        return StartOutcome::Started;
    }

    struct Start {
        std::string name;
        double speed;
        std::uint32_t loop_count;
        std::size_t steps;
    };
    std::vector<Start> macro_starts;
    std::vector<Start> script_starts;
    bool scripts_unavailable = false;

  private:
    std::mutex mutex_;
    RunFlags& player_;
    RunFlags& runner_;
};

// One monitor of a given size at the origin; its pixels are a simple gradient.
class FakeCaptureLayer : public CaptureLayer {
  public:
    Result<std::vector<MonitorInfo>> list_monitors() override {
        if (failure) return Error(*failure);
        MonitorInfo monitor;
        monitor.x = 0;
        monitor.y = 0;
        monitor.width = width;
        monitor.height = height;
        return std::vector<MonitorInfo>{monitor};
    }
    Result<RgbaImage> capture_monitor(const MonitorInfo&, const MonitorArea& area) override {
        RgbaImage whole;
        whole.width = width;
        whole.height = height;
        whole.pixels.resize(std::size_t{width} * height * 4);
        for (std::size_t i = 0; i < whole.pixels.size(); ++i) {
            whole.pixels[i] = static_cast<std::uint8_t>(i % 4 == 3 ? 255 : i % 251);
        }
        return cut_monitor_area(whole, area);
    }
    std::uint32_t width = 64;
    std::uint32_t height = 48;
    std::optional<std::string> failure;
};

struct HttpReply {
    int status = 0;
    std::multimap<std::string, std::string> headers;  // names in lower case
    std::string body;

    std::optional<std::string> header(const std::string& lower_name) const {
        auto found = headers.find(lower_name);
        if (found == headers.end()) return std::nullopt;
        return found->second;
    }
    nlohmann::json json() const { return nlohmann::json::parse(body); }
};

// The status, headers and body of one answer as the server sent it.
inline HttpReply parse_reply(const std::string& response) {
    HttpReply reply;
    auto header_end = response.find("\r\n\r\n");
    if (header_end == std::string::npos) return reply;
    std::string head = response.substr(0, header_end);
    reply.body = response.substr(header_end + 4);
    std::size_t line_end = head.find("\r\n");
    std::string status_line = head.substr(0, line_end);
    reply.status = std::atoi(status_line.substr(status_line.find(' ') + 1).c_str());
    while (line_end != std::string::npos) {
        std::size_t next = head.find("\r\n", line_end + 2);
        std::string line = head.substr(
            line_end + 2, next == std::string::npos ? std::string::npos : next - line_end - 2);
        auto colon = line.find(':');
        if (colon != std::string::npos) {
            std::string name = line.substr(0, colon);
            for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            std::string value = line.substr(colon + 1);
            while (!value.empty() && value.front() == ' ') value.erase(0, 1);
            reply.headers.emplace(name, value);
        }
        line_end = next;
    }
    return reply;
}

// A client socket to the server, with a generous receive time-out so that a server that
// never answers fails the test instead of hanging it.
class ClientSocket {
  public:
    explicit ClientSocket(std::uint16_t port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        timeval timeout{30, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~ClientSocket() {
        if (fd_ >= 0) ::close(fd_);
    }
    ClientSocket(const ClientSocket&) = delete;
    ClientSocket& operator=(const ClientSocket&) = delete;

    bool connected() const { return connected_; }
    int fd() const { return fd_; }
    bool send_all(std::string_view bytes) {
        while (!bytes.empty()) {
            ssize_t count = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (count <= 0) return false;
            bytes.remove_prefix(static_cast<std::size_t>(count));
        }
        return true;
    }
    // What comes until `marker` has come, the server closes or the time-out.
    std::string read_until(std::string_view marker) {
        std::string text;
        char buffer[4096];
        while (text.find(marker) == std::string::npos) {
            ssize_t count = ::recv(fd_, buffer, sizeof buffer, 0);
            if (count <= 0) break;
            text.append(buffer, static_cast<std::size_t>(count));
        }
        return text;
    }
    // Everything until the server closes (or the time-out).
    std::string read_to_end() {
        std::string text;
        char buffer[65536];
        for (;;) {
            ssize_t count = ::recv(fd_, buffer, sizeof buffer, 0);
            if (count <= 0) break;
            text.append(buffer, static_cast<std::size_t>(count));
        }
        return text;
    }

  private:
    int fd_ = -1;
    bool connected_ = false;
};

// Holds whoever passes until released; a test waits until so many are held or passed.
class HoldingGate {
  public:
    void pass() {
        std::unique_lock lock(mutex_);
        ++held_;
        most_held_ = std::max(most_held_, held_);
        changed_.notify_all();
        changed_.wait(lock, [this] { return released_; });
        --held_;
        ++passed_;
        changed_.notify_all();
    }
    void release() {
        std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }
    void wait_until_held(std::size_t count) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return held_ == count; });
    }
    void wait_until_passed(std::size_t count) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return passed_ == count; });
    }
    std::size_t most_held() {
        std::lock_guard lock(mutex_);
        return most_held_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t held_ = 0;
    std::size_t most_held_ = 0;
    std::size_t passed_ = 0;
    bool released_ = false;
};

// Waits for a state: true as soon as `condition` holds; false after a bound that is for a
// hang, not a speed.
template <typename Condition>
bool comes_to_pass(Condition condition) {
    for (int look = 0; look < 3000; ++look) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return condition();
}

// Sends the bytes as they are and reads until the server closes the connection.
inline HttpReply raw_exchange(std::uint16_t port, const std::string& request) {
    ClientSocket socket(port);
    if (!socket.connected()) return {};
    socket.send_all(request);
    return parse_reply(socket.read_to_end());
}

struct RequestOptions {
    std::string method = "POST";
    std::string target = "/mcp";
    std::optional<std::string> host;  // default 127.0.0.1:{port}
    std::optional<std::string> content_type = std::string("application/json");
    std::vector<std::string> extra_headers;
};

inline std::string build_request(std::uint16_t port, const std::string& body,
                                 const RequestOptions& options) {
    std::string request = fmt::format("{} {} HTTP/1.1\r\n", options.method, options.target);
    request +=
        fmt::format("Host: {}\r\n", options.host.value_or(fmt::format("127.0.0.1:{}", port)));
    if (options.content_type) request += fmt::format("Content-Type: {}\r\n", *options.content_type);
    for (const auto& header : options.extra_headers) request += header + "\r\n";
    request += fmt::format("Content-Length: {}\r\nConnection: close\r\n\r\n", body.size());
    return request + body;
}

// The server with fake engine parts and private folders, not yet bound.
struct UnboundServer {
    UnboundServer()
        : launcher(player, runner),
          tools(events, recorder, player, runner, launcher, screen),
          server(token, tools) {}

    PrivateFolders folders;
    RecordingEvents events;
    RecorderShared recorder;
    RunFlags player;
    RunFlags runner;
    FakeLauncher launcher;
    FakeCaptureLayer screen;
    ToolEnvironment tools;
    McpToken token;
    McpServer server;
};

// The same, bound to a free port and serving on its own thread until destroyed.
class ServerHarness : public UnboundServer {
  public:
    ServerHarness() {
        auto bound = server.bind(0);
        EXPECT_TRUE(bound.ok()) << (bound.ok() ? "" : bound.error().message);
        thread_ = std::thread([this] { (void)server.serve(); });
    }
    ~ServerHarness() {
        server.stop();
        thread_.join();
    }

    std::uint16_t port() const { return server.port(); }
    const std::string& the_token() { return token.get(); }

    HttpReply post(const std::string& body, const RequestOptions& options = {}) {
        return raw_exchange(port(), build_request(port(), body, options));
    }

    // A JSON-RPC request with the token in the URL.
    nlohmann::json rpc(const std::string& method, const nlohmann::json& params = nullptr,
                       const nlohmann::json& id = 1) {
        nlohmann::json request = {{"jsonrpc", "2.0"}, {"method", method}, {"id", id}};
        if (!params.is_null()) request["params"] = params;
        RequestOptions options;
        options.target = "/mcp?token=" + the_token();
        auto reply = post(request.dump(), options);
        EXPECT_EQ(reply.status, 200) << reply.body;
        return reply.json();
    }

    // tools/call: the text of a successful result, or the error message prefixed "ERROR: ".
    std::string call(const std::string& tool,
                     const nlohmann::json& arguments = nlohmann::json::object()) {
        auto answer = rpc("tools/call", {{"name", tool}, {"arguments", arguments}});
        if (answer.contains("error")) {
            EXPECT_EQ(answer["error"]["code"], -32000);
            return "ERROR: " + answer["error"]["message"].get<std::string>();
        }
        return answer["result"]["content"][0]["text"].get<std::string>();
    }

  private:
    std::thread thread_;
};

}  // namespace dovrenik::mcp::testing
