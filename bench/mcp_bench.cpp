// The MCP endpoint under load, measured the way an agent host sees it: real loopback
// connections against the real server.
//
//   1. tools/list and get_status with the token over 1 and 16 keep-alive connections:
//      requests per second.
//   2. get_status answer times while 16 agents wait in wait_for_completion.
//   3. get_status answer times while 1,000 slow clients each send one header line every
//      2 s (reconnecting when the server drops them), on a kept connection and on a new
//      connection per call.
//
// A plain program (no display needed): mcp_bench [seconds per phase, default 5].

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "bridge/event_sink.hpp"
#include "engine/image/screen_capture.hpp"
#include "engine/playback/player.hpp"
#include "engine/recording/recorder.hpp"
#include "mcp/server.hpp"
#include "mcp/tool_environment.hpp"
#include "script/script_runner.hpp"
#include "service/mcp_token.hpp"

namespace {

using namespace dovrenik;
using Clock = std::chrono::steady_clock;

class NoEvents : public EventSink {
  public:
    void emit(std::string_view, std::string) override {}
};

// Starts nothing and gives each request the same answer. The phase that needs a run in progress
// sets the runner flag by hand instead.
class NoLauncher : public mcp::RunLauncher {
  public:
    mcp::StartOutcome start_macro(const MacroData&, double, std::uint32_t) override {
        return mcp::StartOutcome::AlreadyRunning;
    }
    Result<mcp::StartOutcome> start_script(const std::string&, StatementList, double,
                                           std::uint32_t) override {
        return mcp::StartOutcome::AlreadyRunning;
    }
};

// Answers with an error in place of monitors or pixels, which lets the tools be built without a
// display.
class NoScreen : public CaptureLayer {
  public:
    Result<std::vector<MonitorInfo>> list_monitors() override { return Error("no screen"); }
    Result<RgbaImage> capture_monitor(const MonitorInfo&, const MonitorArea&) override {
        return Error("no screen");
    }
};

// One keep-alive HTTP/1.1 connection that sends a fixed request and reads whole answers.
class Connection {
  public:
    // A failed connect is not reported here: it leaves connected_ false, and exchange then returns
    // an empty body, which callers treat as a failure.
    explicit Connection(std::uint16_t port) {
        descriptor_ = ::socket(AF_INET, SOCK_STREAM, 0);
        // Turns off Nagle's algorithm, so that a small request goes out at once and its wait is
        // not counted as the server's time.
        int on = 1;
        ::setsockopt(descriptor_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ =
            ::connect(descriptor_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~Connection() {
        if (descriptor_ >= 0) ::close(descriptor_);
    }
    Connection(const Connection&) = delete;
    // Swapping hands the old socket to the temporary on the right, whose destructor closes it at
    // the end of the statement. The buffer goes along, so leftover bytes of the old connection are
    // not read as an answer on the new one.
    Connection& operator=(Connection&& other) noexcept {
        std::swap(descriptor_, other.descriptor_);
        std::swap(connected_, other.connected_);
        std::swap(buffer_, other.buffer_);
        return *this;
    }

    // The answer's body, or empty when the connection failed.
    std::string exchange(const std::string& request) {
        if (!connected_) return {};
        // A short send counts as a failure too: the server would be left with half a request, and
        // nothing here sends the rest.
        if (::send(descriptor_, request.data(), request.size(), MSG_NOSIGNAL) !=
            static_cast<ssize_t>(request.size())) {
            connected_ = false;
            return {};
        }
        // Parses first and receives only when the buffer holds no whole answer, since one recv may
        // bring part of an answer or more than one.
        for (;;) {
            auto head_end = buffer_.find("\r\n\r\n");
            if (head_end != std::string::npos) {
                auto length_at = buffer_.find("Content-Length: ");
                // The 16 steps over the characters of "Content-Length: " to the digits, and
                // strtoul stops at the line's end.
                std::size_t length = std::strtoul(buffer_.c_str() + length_at + 16, nullptr, 10);
                // The 4 is the blank line's "\r\n\r\n": with head_end at 100 and a length of 50,
                // the answer is whole from 154 bytes on.
                if (buffer_.size() >= head_end + 4 + length) {
                    std::string body = buffer_.substr(head_end + 4, length);
                    // Removes just this answer, so that the next call starts at the head of the
                    // following one.
                    buffer_.erase(0, head_end + 4 + length);
                    return body;
                }
            }
            char chunk[65536];
            ssize_t count = ::recv(descriptor_, chunk, sizeof chunk, 0);
            // Zero means the server closed the connection, a negative count an error; either ends
            // this connection's use until it is replaced.
            if (count <= 0) {
                connected_ = false;
                return {};
            }
            buffer_.append(chunk, static_cast<std::size_t>(count));
        }
    }

  private:
    int descriptor_ = -1;
    bool connected_ = false;
    // Bytes received but not yet returned as part of an answer; they last from one exchange to the
    // next.
    std::string buffer_;
};

// Returns a connected socket that the caller must close, or -1 with nothing left open.
int open_socket(std::uint16_t port) {
    int descriptor = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(descriptor);
        return -1;
    }
    return descriptor;
}

// Clients that start a request and then send one header line every two seconds, never
// finishing; one dropped by the server opens again a little later.
class SlowClients {
  public:
    // Each socket starts as -1, meaning not connected. The thread starts in the body, when all
    // members it uses have been initialised.
    SlowClients(std::uint16_t port, int count) : port_(port), sockets_(count, -1) {
        worker_ = std::thread([this] { run(); });
    }
    ~SlowClients() {
        // The worker opens and closes the sockets while it runs, so it is stopped and joined
        // before the rest are closed here.
        running_ = false;
        worker_.join();
        for (int descriptor : sockets_) {
            if (descriptor >= 0) ::close(descriptor);
        }
    }
    std::uint64_t reopened() const { return reopened_.load(); }

  private:
    void open(int& descriptor) {
        descriptor = open_socket(port_);
        if (descriptor < 0) return;
        // There is no blank line after these headers, so the request stays unfinished however many
        // header lines follow.
        std::string start = fmt::format("POST /mcp HTTP/1.1\r\nHost: 127.0.0.1:{}\r\n", port_);
        ::send(descriptor, start.data(), start.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    }
    void run() {
        for (int& descriptor : sockets_) open(descriptor);
        auto next_line = Clock::now() + std::chrono::seconds(2);
        while (running_) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            // Decided once per pass, so that all open sockets send their line in the same pass.
            bool send_line = Clock::now() >= next_line;
            // Adding to the planned time rather than to the current one keeps a late pass from
            // shifting the later lines.
            if (send_line) next_line += std::chrono::seconds(2);
            for (int& descriptor : sockets_) {
                char buffer[512];
                // A read that does not wait shows the socket's state: 0 means closed by the
                // server, EAGAIN means open with nothing to read. Bytes that do arrive are
                // discarded.
                ssize_t count =
                    descriptor < 0 ? 0 : ::recv(descriptor, buffer, sizeof buffer, MSG_DONTWAIT);
                if (descriptor < 0 || count == 0 || (count < 0 && errno != EAGAIN)) {
                    if (descriptor >= 0) ::close(descriptor);
                    open(descriptor);
                    // One is added per attempt, also when the connect fails and the descriptor
                    // stays -1 for the next pass to try again.
                    reopened_.fetch_add(1);
                } else if (send_line) {
                    ::send(descriptor, "X-Slow: 1\r\n", 11, MSG_NOSIGNAL | MSG_DONTWAIT);
                }
            }
        }
    }

    std::uint16_t port_;
    std::vector<int> sockets_;
    std::atomic<bool> running_{true};
    std::atomic<std::uint64_t> reopened_{0};
    std::thread worker_;
};

struct Percentiles {
    double median = 0;
    double p99 = 0;
    double max = 0;
};

// Takes a copy because it sorts. Without times the result is all zeros.
Percentiles percentiles(std::vector<double> times_ms) {
    if (times_ms.empty()) return {};
    std::sort(times_ms.begin(), times_ms.end());
    // Picks the element at fraction times size, rounded down and kept inside the vector: of 250
    // sorted times, 0.5 takes index 125 and 0.99 takes index 247.
    auto at = [&](double fraction) {
        return times_ms[std::min(times_ms.size() - 1,
                                 static_cast<std::size_t>(fraction * times_ms.size()))];
    };
    return {at(0.5), at(0.99), times_ms.back()};
}

// HTTP/1.1 keeps a connection open unless told otherwise, so the same text can be sent repeatedly
// on one socket. The length is the body's size in bytes.
std::string rpc_request(std::uint16_t port, const std::string& token, const std::string& body) {
    return fmt::format(
        "POST /mcp?token={} HTTP/1.1\r\nHost: 127.0.0.1:{}\r\nContent-Type: application/json\r\n"
        "Content-Length: {}\r\n\r\n{}",
        token, port, body.size(), body);
}

}  // namespace

int main(int argc, char** argv) {
    // Text that is no number gives 0 from atoi and so runs one second per phase, as a zero or
    // negative value does.
    int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    // A thousand clients and the server's own ends of their connections.
    rlimit files{};
    ::getrlimit(RLIMIT_NOFILE, &files);
    // Raises the soft limit to 4096 where the hard limit allows it and does not lower a higher
    // one: 1024 becomes 4096, 8192 stays.
    files.rlim_cur = std::max<rlim_t>(files.rlim_cur, std::min<rlim_t>(files.rlim_max, 4096));
    ::setrlimit(RLIMIT_NOFILE, &files);
    char pattern[] = "/tmp/dovrenik-mcp-bench-XXXXXX";
    // The XDG variables are set before the token and server are made and before a thread starts,
    // as setenv must not run beside threads that read the environment.
    std::filesystem::path root = ::mkdtemp(pattern);
    ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);

    NoEvents events;
    RecorderShared recorder;
    RunFlags player;
    RunFlags runner;
    NoLauncher launcher;
    NoScreen screen;
    mcp::ToolEnvironment tools(events, recorder, player, runner, launcher, screen);
    mcp::McpToken token;
    mcp::McpServer server(token, tools);
    // Port 0 lets the system pick a free port; the requests and clients take the real number from
    // server.port().
    if (auto bound = server.bind(0); !bound.ok()) {
        std::fprintf(stderr, "bind failed: %s\n", bound.error().message.c_str());
        return 1;
    }
    std::thread serving([&server] { (void)server.serve(); });
    const std::uint16_t port = server.port();
    const std::string list_request =
        rpc_request(port, token.get(), R"({"jsonrpc":"2.0","method":"tools/list","id":1})");

    // Phase 1: throughput of tools/list beside that of get_status, its peer (a small
    // answer built per request), on one connection and on 16.
    const std::string status_request = rpc_request(
        port, token.get(),
        R"({"jsonrpc":"2.0","method":"tools/call","params":{"name":"get_status"},"id":2})");
    auto throughput = [&](const char* label, const std::string& request, const char* marker,
                          int connections) {
        std::atomic<bool> running{true};
        std::atomic<std::uint64_t> answered{0};
        std::atomic<std::uint64_t> failed{0};
        std::vector<std::thread> clients;
        // The clock runs from before the first client starts until the last has joined, so answers
        // that arrive after the flag drops are counted together with their time.
        auto started = Clock::now();
        for (int i = 0; i < connections; ++i) {
            clients.emplace_back([&] {
                Connection connection(port);
                while (running.load(std::memory_order_relaxed)) {
                    std::string body = connection.exchange(request);
                    // An empty body from a failed exchange lacks the marker as well, so this one
                    // test covers broken connections and wrong answers.
                    if (body.find(marker) == std::string::npos) {
                        failed.fetch_add(1);
                        connection = Connection(port);
                        continue;
                    }
                    answered.fetch_add(1, std::memory_order_relaxed);
                }
            });
        }
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        running = false;
        for (auto& client : clients) client.join();
        double elapsed = std::chrono::duration<double>(Clock::now() - started).count();
        std::printf("%s, %d connection%s: %.0f requests/s (%llu answers, %llu failures, %.1f s)\n",
                    label, connections, connections == 1 ? "" : "s", answered.load() / elapsed,
                    static_cast<unsigned long long>(answered.load()),
                    static_cast<unsigned long long>(failed.load()), elapsed);
    };
    for (int connections : {1, 16}) {
        throughput("tools/list", list_request, "\"tools\"", connections);
        // Expects "idle" because the benchmark has not yet raised a run flag.
        throughput("get_status", status_request, "idle", connections);
    }

    // Phase 2: get_status while 16 agents wait for a run that does not end.
    runner.is_running = true;
    std::vector<std::thread> waiters;
    const std::string wait_request = rpc_request(
        port, token.get(),
        R"({"jsonrpc":"2.0","method":"tools/call","params":{"name":"wait_for_completion","arguments":{"timeout_ms":300000}},"id":1})");
    for (int i = 0; i < 16; ++i) {
        waiters.emplace_back([&] {
            Connection connection(port);
            // The answer is not used; the call only keeps a request pending. Its timeout of
            // 300,000 ms is far beyond the default 5 s of measuring.
            connection.exchange(wait_request);
        });
    }
    // Gives the 16 requests time to reach the server before the first status call is timed.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    std::vector<double> times_ms;
    Connection status_connection(port);
    auto status_until = Clock::now() + std::chrono::seconds(seconds);
    while (Clock::now() < status_until) {
        auto before = Clock::now();
        std::string body = status_connection.exchange(status_request);
        times_ms.push_back(
            std::chrono::duration<double, std::milli>(Clock::now() - before).count());
        if (body.find("running_script") == std::string::npos) {
            std::fprintf(stderr, "unexpected get_status answer: %s\n", body.c_str());
            return 1;
        }
        // Spaces the calls out, so this measures answer times and not throughput: at most about
        // 200 calls a second.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    auto waiting = percentiles(times_ms);
    std::printf(
        "get_status with 16 waiting agents: median %.3f ms, p99 %.3f ms, max %.3f ms (%zu calls)\n",
        waiting.median, waiting.p99, waiting.max, times_ms.size());
    // Must come before the joins, which would otherwise last until the waiting calls time out.
    runner.is_running = false;
    for (auto& waiter : waiters) waiter.join();

    // Phase 3: get_status beside 1,000 slow clients.
    {
        // Lives to the end of this block, so the slow clients are joined and closed before the
        // server is stopped.
        SlowClients slow(port, 1000);
        std::this_thread::sleep_for(std::chrono::seconds(1));
        std::vector<double> kept_ms;
        std::vector<double> fresh_ms;
        std::uint64_t failures = 0;
        Connection kept(port);
        // Stores a time only for an answer with the marker; failures are counted by the caller and
        // do not enter the percentiles.
        auto timed = [&](Connection& connection, std::vector<double>& times) {
            auto before = Clock::now();
            std::string body = connection.exchange(status_request);
            if (body.find("idle") == std::string::npos) return false;
            times.push_back(
                std::chrono::duration<double, std::milli>(Clock::now() - before).count());
            return true;
        };
        // At least 3 s, so that the slow clients' two-second line falls inside the measured time
        // even in a short run.
        auto until = Clock::now() + std::chrono::seconds(std::max(seconds, 3));
        while (Clock::now() < until) {
            if (!timed(kept, kept_ms)) {
                ++failures;
                kept = Connection(port);
            }
            // A new connection per call: connecting is part of the time.
            auto before = Clock::now();
            Connection fresh(port);
            // Receives the time of the exchange alone and is thrown away; the figure kept below
            // also includes connecting.
            std::vector<double> one;
            if (timed(fresh, one)) {
                fresh_ms.push_back(
                    std::chrono::duration<double, std::milli>(Clock::now() - before).count());
            } else {
                ++failures;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        auto on_kept = percentiles(kept_ms);
        auto on_fresh = percentiles(fresh_ms);
        std::printf(
            "get_status beside 1000 slow clients: kept connection median %.3f ms, p99 %.3f ms, "
            "max %.3f ms (%zu calls); new connection median %.3f ms, p99 %.3f ms, max %.3f ms "
            "(%zu calls); %llu failures, %llu slow clients dropped and reopened\n",
            on_kept.median, on_kept.p99, on_kept.max, kept_ms.size(), on_fresh.median, on_fresh.p99,
            on_fresh.max, fresh_ms.size(), static_cast<unsigned long long>(failures),
            static_cast<unsigned long long>(slow.reopened()));
    }

    // The serving thread is joined only after the stop is asked for, since the join waits for
    // serve to return.
    server.stop();
    serving.join();
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
    return 0;
}
