// Peers that hold the token and use it to lock every other agent out, against the running
// server: waits for a run whose clients hang up at once, and heads that declare large
// bodies which never come. An agent beside them must get every answer, on a connection it
// keeps and on new ones, while the server's threads and descriptors stay within its caps.

#include <dirent.h>
#include <sys/socket.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "mcp/connection_pool.hpp"
#include "mcp_test_support.hpp"

namespace dovrenik::mcp::testing {
namespace {

constexpr std::size_t kConnectionCap = 256;
// Threads and descriptors of the test itself beside the server's: its own clients, the
// sampler, gtest, and what the process held before the attack.
constexpr std::size_t kTestsOwn = 16;
// A connection pushed out at the cap is let go by its worker at the worker's next step:
// until then its descriptor is still open, though it no longer counts against the cap.
constexpr std::size_t kOnTheirWayOut = 32;

std::size_t open_descriptors() {
    std::size_t count = 0;
    if (DIR* folder = ::opendir("/proc/self/fd")) {
        while (::readdir(folder) != nullptr) ++count;
        ::closedir(folder);
    }
    return count;
}

std::size_t thread_count() { return process_status_number("Threads:"); }

// The most threads and descriptors the process had while it ran.
class PeakSampler {
  public:
    PeakSampler() {
        thread_ = std::thread([this] {
            while (sampling_) {
                threads_ = std::max(threads_.load(), thread_count());
                descriptors_ = std::max(descriptors_.load(), open_descriptors());
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
    }
    ~PeakSampler() { stop(); }
    void stop() {
        sampling_ = false;
        if (thread_.joinable()) thread_.join();
    }
    std::size_t threads() const { return threads_; }
    std::size_t descriptors() const { return descriptors_; }

  private:
    std::atomic<bool> sampling_{true};
    std::atomic<std::size_t> threads_{0};
    std::atomic<std::size_t> descriptors_{0};
    std::thread thread_;
};

std::string tool_call_body(const std::string& tool, const std::string& arguments = "{}") {
    return fmt::format(
        R"({{"jsonrpc":"2.0","method":"tools/call","id":7,"params":{{"name":"{}","arguments":{}}}}})",
        tool, arguments);
}

RequestOptions with_token(ServerHarness& harness) {
    RequestOptions options;
    options.target = "/mcp?token=" + harness.the_token();
    return options;
}

std::string kept_request(ServerHarness& harness, const std::string& body) {
    return fmt::format(
        "POST /mcp?token={} HTTP/1.1\r\nHost: 127.0.0.1:{}\r\nContent-Type: application/json\r\n"
        "Content-Length: {}\r\n\r\n{}",
        harness.the_token(), harness.port(), body.size(), body);
}

// One answer on a kept connection; status 0 when the connection ended first.
HttpReply read_one_reply(ClientSocket& client) {
    std::string text = client.read_until("\r\n\r\n");
    HttpReply head = parse_reply(text);
    auto length = head.header("content-length");
    if (head.status == 0 || !length) return {};
    std::size_t whole = text.find("\r\n\r\n") + 4 + std::stoul(*length);
    char buffer[4096];
    while (text.size() < whole) {
        ssize_t count = ::recv(client.fd(), buffer, sizeof buffer, 0);
        if (count <= 0) return {};
        text.append(buffer, static_cast<std::size_t>(count));
    }
    return parse_reply(text.substr(0, whole));
}

// An agent's get_status, on its kept connection (opened again if lost) and on new ones.
struct AgentCalls {
    explicit AgentCalls(ServerHarness& harness_in) : harness(harness_in) {}

    void call_kept() {
        if (!kept) kept = std::make_unique<ClientSocket>(harness.port());
        ++made;
        if (kept->send_all(kept_request(harness, tool_call_body("get_status"))) &&
            answered_status(read_one_reply(*kept))) {
            ++answered;
        } else {
            kept.reset();
        }
    }
    void call_new() {
        ++made;
        std::string request =
            build_request(harness.port(), tool_call_body("get_status"), with_token(harness));
        if (answered_status(raw_exchange(harness.port(), request))) ++answered;
    }
    static bool answered_status(const HttpReply& reply) {
        return reply.status == 200 && reply.body.find("状態: running_script") != std::string::npos;
    }

    ServerHarness& harness;
    std::unique_ptr<ClientSocket> kept;
    int made = 0;
    int answered = 0;
};

TEST(TokenHolderAbuse, WaitsWhoseClientsHangUpGiveBackTheirThreadsAndConnections) {
    ServerHarness harness;
    harness.runner.is_running = true;  // a run that lasts longer than any wait here
    AgentCalls agent(harness);
    agent.call_kept();
    const std::size_t descriptors_before = open_descriptors();
    const std::size_t threads_before = thread_count();

    // Each sends one wait with the longest time-out and hangs up at once, again and again:
    // a client that gives up sooner than its wait and retries does the same.
    constexpr int kWaits = 600;
    constexpr int kSenders = 4;
    const std::string wait = build_request(
        harness.port(), tool_call_body("wait_for_completion", R"({"timeout_ms":300000})"),
        with_token(harness));
    PeakSampler peaks;
    std::atomic<int> next{0};
    std::vector<std::thread> senders;
    for (int s = 0; s < kSenders; ++s) {
        senders.emplace_back([&] {
            while (next.fetch_add(1) < kWaits) {
                ClientSocket client(harness.port());
                client.send_all(wait);
            }
        });
    }
    while (next.load() < kWaits) {
        agent.call_kept();
        agent.call_new();
    }
    for (auto& sender : senders) sender.join();
    for (int call = 0; call < 20; ++call) {
        agent.call_kept();
        agent.call_new();
    }

    peaks.stop();
    // Every wait has ended, though the run goes on: only the agent's kept connection is
    // left of all that came.
    EXPECT_TRUE(comes_to_pass([&] { return harness.server.open_connections() <= 1; }))
        << harness.server.open_connections();
    EXPECT_TRUE(comes_to_pass([&] { return open_descriptors() <= descriptors_before; }))
        << open_descriptors() << " descriptors, " << descriptors_before << " before";
    EXPECT_EQ(agent.answered, agent.made);
    EXPECT_LE(peaks.threads(), threads_before + ConnectionPool::kDefaultMaxThreads + kTestsOwn);
    EXPECT_LE(peaks.descriptors(),
              descriptors_before + kConnectionCap + kOnTheirWayOut + kTestsOwn);
    EXPECT_TRUE(harness.runner.is_running);
    harness.runner.is_running = false;
}

TEST(TokenHolderAbuse, WaitsBeyondTheCapArePushedOutAndGiveBackTheirThreads) {
    ServerHarness harness;
    harness.runner.is_running = true;
    AgentCalls agent(harness);
    agent.call_kept();
    const std::size_t descriptors_before = open_descriptors();
    const std::size_t threads_before = thread_count();
    PeakSampler peaks;

    // Waits whose clients stay, more than the cap: those that came first are pushed out,
    // their waits end unanswered, and their threads are free for those that came after.
    constexpr std::size_t kWaits = kConnectionCap + 44;
    const std::string wait = build_request(
        harness.port(), tool_call_body("wait_for_completion", R"({"timeout_ms":300000})"),
        with_token(harness));
    std::vector<std::unique_ptr<ClientSocket>> waits;
    for (std::size_t i = 0; i < kWaits; ++i) {
        waits.push_back(std::make_unique<ClientSocket>(harness.port()));
        ASSERT_TRUE(waits.back()->send_all(wait));
    }
    std::size_t pushed_out = 0;
    for (std::size_t i = 0; i < kWaits - kConnectionCap; ++i) {
        if (waits[i]->read_to_end().empty()) ++pushed_out;
    }
    EXPECT_EQ(pushed_out, kWaits - kConnectionCap);
    for (int call = 0; call < 20; ++call) agent.call_new();
    peaks.stop();

    EXPECT_EQ(agent.answered, agent.made);
    EXPECT_LE(harness.server.open_connections(), kConnectionCap);
    EXPECT_LE(peaks.threads(), threads_before + ConnectionPool::kDefaultMaxThreads + kTestsOwn);
    // The clients' own descriptors are in this process too; once those pushed out are let
    // go, the server holds no more than its cap.
    EXPECT_TRUE(comes_to_pass([&] {
        return open_descriptors() <= descriptors_before + kWaits + kConnectionCap;
    })) << open_descriptors()
        << " descriptors, " << descriptors_before << " before";
    EXPECT_LE(peaks.descriptors(),
              descriptors_before + kWaits + kConnectionCap + kOnTheirWayOut + kTestsOwn);
    harness.runner.is_running = false;
}

TEST(TokenHolderAbuse, BodiesDeclaredLargeButNeverSentLeaveRoomForOthers) {
    ServerHarness harness;
    harness.runner.is_running = true;
    AgentCalls agent(harness);
    agent.call_kept();
    const std::size_t descriptors_before = open_descriptors();
    PeakSampler peaks;

    // Each declares the largest body there is and sends ten bytes of it. "100 Continue"
    // tells that the server has taken up the body, with whatever it sets aside for it.
    constexpr int kStalled = 70;
    const std::string head = fmt::format(
        "POST /mcp?token={} HTTP/1.1\r\nHost: 127.0.0.1:{}\r\nContent-Type: application/json\r\n"
        "Expect: 100-continue\r\nContent-Length: 2097152\r\n\r\n",
        harness.the_token(), harness.port());
    std::vector<std::unique_ptr<ClientSocket>> stalled;
    for (int i = 0; i < kStalled; ++i) {
        stalled.push_back(std::make_unique<ClientSocket>(harness.port()));
        ASSERT_TRUE(stalled.back()->send_all(head));
        std::string answer = stalled.back()->read_until("\r\n\r\n");
        ASSERT_EQ(answer, "HTTP/1.1 100 Continue\r\n\r\n") << "upload " << i;
        ASSERT_TRUE(stalled.back()->send_all("{\"jsonrpc\""));
    }
    for (int call = 0; call < 40; ++call) {
        agent.call_kept();
        agent.call_new();
    }
    peaks.stop();
    EXPECT_EQ(agent.answered, agent.made);
    EXPECT_LE(peaks.descriptors(), descriptors_before + 2 * kStalled + kTestsOwn);
    harness.runner.is_running = false;
}

}  // namespace
}  // namespace dovrenik::mcp::testing
