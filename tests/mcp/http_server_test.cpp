// The HTTP server's treatment of peers by trust, against the running server with a plain
// handler: a request whose target carries "token=good" is trusted.

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "mcp/http_server.hpp"
#include "mcp/http_socket.hpp"
#include "mcp/memory_budget.hpp"
#include "mcp_test_support.hpp"

namespace dovrenik::mcp::testing {
namespace {

constexpr std::size_t kAnswerSize = 64 * 1024;

class PlainHandler : public HttpHandler {
  public:
    HeadVerdict judge_head(const HttpHead& head) override {
        HeadVerdict verdict;
        verdict.trusted = head.target.find("token=good") != std::string::npos;
        return verdict;
    }
    HttpAnswer answer_request(const HttpHead&, const HeadVerdict&, std::string,
                              const RequestLife&) override {
        return plain_text_answer(200, std::string(kAnswerSize, 'a'));
    }
    HttpAnswer answer_body_fault(const HttpHead&, const HttpFault& fault) override {
        return plain_text_answer(fault.status, fault.description);
    }
};

// Limits whose waits would outlast any test: only what the server decides ends them.
HttpServerLimits long_waits() {
    HttpServerLimits limits;
    limits.answer_deadline = std::chrono::hours(1);
    limits.trusted_wait = std::chrono::hours(1);
    limits.idle_timeout = std::chrono::hours(1);
    return limits;
}

template <typename Handler>
class Served {
  public:
    explicit Served(HttpServerLimits limits = long_waits()) : server(handler, limits) {
        EXPECT_TRUE(server.bind_loopback(0).ok());
        thread_ = std::thread([this] { (void)server.serve(); });
    }
    ~Served() { stop(); }
    void stop() {
        server.stop();
        if (thread_.joinable()) thread_.join();
    }

    Handler handler;
    HttpServer server;

  private:
    std::thread thread_;
};

using ServedPlainly = Served<PlainHandler>;

std::string kept_request(std::uint16_t port, std::string_view target) {
    return fmt::format(
        "POST {} HTTP/1.1\r\nHost: 127.0.0.1:{}\r\nContent-Type: application/json\r\n"
        "Content-Length: 2\r\n\r\n{{}}",
        target, port);
}

// Reads one answer of the plain handler; false when the connection ended first.
bool read_one_answer(ClientSocket& client) {
    std::string text;
    char buffer[65536];
    for (;;) {
        auto end = text.find("\r\n\r\n");
        if (end != std::string::npos && text.size() >= end + 4 + kAnswerSize) return true;
        ssize_t count = ::recv(client.fd(), buffer, sizeof buffer, 0);
        if (count <= 0) return false;
        text.append(buffer, static_cast<std::size_t>(count));
    }
}

TEST(HttpServerTrust, APeerWithoutTheTokenThatLeavesItsAnswersUnreadIsCutOff) {
    ServedPlainly served;
    const std::uint16_t port = served.server.port();
    ClientSocket unread(port);
    const std::string request = kept_request(port, "/mcp");
    // Requests, never a read: the answers fill both sides' buffers. A worker that waited
    // for room would wait for the hour of the answer deadline, and the server would stop
    // reading; it ends the connection instead.
    bool cut_off = false;
    constexpr int kMostRequests = 100'000;
    std::string_view rest = request;
    for (int sent = 0; sent < kMostRequests && !cut_off;) {
        ssize_t count = ::send(unread.fd(), rest.data(), rest.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (count > 0) {
            rest.remove_prefix(static_cast<std::size_t>(count));
            if (rest.empty()) {
                rest = request;
                ++sent;
            }
            continue;
        }
        if (count < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            cut_off = true;
            break;
        }
        pollfd wanted{unread.fd(), POLLOUT, 0};
        // A bound on a hang, not a speed: the server reads again or closes at once.
        ASSERT_GT(::poll(&wanted, 1, 60'000), 0) << "the server neither read on nor closed";
        cut_off = (wanted.revents & (POLLERR | POLLHUP)) != 0;
    }
    EXPECT_TRUE(cut_off);

    // An agent on the same server is answered, on a connection it keeps.
    ClientSocket agent(port);
    for (int call = 0; call < 3; ++call) {
        ASSERT_TRUE(agent.send_all(kept_request(port, "/mcp?token=good")));
        EXPECT_TRUE(read_one_answer(agent));
    }
}

TEST(HttpServerTrust, StopEndsTheWaitForAnAgentsNextRequest) {
    ServedPlainly served;
    const std::uint16_t port = served.server.port();
    ClientSocket agent(port);
    ASSERT_TRUE(agent.send_all(kept_request(port, "/mcp?token=good")));
    ASSERT_TRUE(read_one_answer(agent));
    // The worker now waits for the agent's next request, for up to an hour; the stop
    // ends that wait, and the server with it.
    served.stop();
    char byte;
    EXPECT_EQ(::recv(agent.fd(), &byte, 1, 0), 0);
}

// Answers a request with the token at once, and one without it only once released: those
// without it then wait for their turn.
class HeldWithoutTokenHandler : public HttpHandler {
  public:
    HeadVerdict judge_head(const HttpHead& head) override {
        HeadVerdict verdict;
        verdict.trusted = with_token(head);
        return verdict;
    }
    HttpAnswer answer_request(const HttpHead& head, const HeadVerdict&, std::string,
                              const RequestLife&) override {
        if (!with_token(head)) without_token.pass();
        return plain_text_answer(200, "done");
    }
    HttpAnswer answer_body_fault(const HttpHead&, const HttpFault& fault) override {
        return plain_text_answer(fault.status, fault.description);
    }

    HoldingGate without_token;

  private:
    static bool with_token(const HttpHead& head) {
        return head.target.find("token=good") != std::string::npos;
    }
};

TEST(HttpServerTrust, APeerPushedOutWhileWaitingForItsTurnGivesBackItsBudgetAtOnce) {
    constexpr std::size_t kBody = 100 * 1024;
    constexpr std::size_t kWithoutToken = 5;
    // Room for the bodies of those without the token and little more: the agent's request
    // fits only if those pushed out give theirs back.
    MemoryBudget budget(kWithoutToken * kBody + kBody / 2);
    HttpServerLimits limits = long_waits();
    limits.max_connections = kWithoutToken + 1;
    limits.untrusted_at_once = 1;
    limits.budget = &budget;
    Served<HeldWithoutTokenHandler> served(limits);
    const std::uint16_t port = served.server.port();
    auto request = [&](std::string_view target) {
        return fmt::format(
            "POST {} HTTP/1.1\r\nHost: 127.0.0.1:{}\r\nContent-Type: application/json\r\n"
            "Content-Length: {}\r\n\r\n{}",
            target, port, kBody, std::string(kBody, ' '));
    };

    // The first takes the only turn and is held there; the others wait for theirs, each
    // with its body, which the server read as it came, and its share of the budget.
    // Each body is sent in two halves, the second once the server has read into the
    // first: a body that came whole would wait in the socket for a worker to read it.
    std::vector<std::unique_ptr<ClientSocket>> without_token(kWithoutToken);
    for (std::size_t i = 0; i < kWithoutToken; ++i) {
        auto& client = without_token[i];
        client = std::make_unique<ClientSocket>(port);
        const std::string whole = request("/mcp");
        if (i == 0) {
            ASSERT_TRUE(client->send_all(whole));
            served.handler.without_token.wait_until_held(1);
        } else {
            ASSERT_TRUE(client->send_all(std::string_view(whole).substr(0, whole.size() / 2)));
            ASSERT_TRUE(comes_to_pass([&] { return budget.in_use() > i * kBody; }));
            ASSERT_TRUE(client->send_all(std::string_view(whole).substr(whole.size() / 2)));
        }
        ASSERT_TRUE(comes_to_pass([&] { return budget.in_use() == (i + 1) * kBody; }))
            << budget.in_use();
    }

    // New connections beyond the cap push out the longest sending: the one being answered,
    // whose share stays until its answer ends, then two that only wait for their turn.
    std::vector<std::unique_ptr<ClientSocket>> idle(4);
    for (auto& client : idle) client = std::make_unique<ClientSocket>(port);
    EXPECT_TRUE(comes_to_pass([&] { return budget.in_use() == (kWithoutToken - 2) * kBody; }))
        << budget.in_use();

    // The agent's request finds room, although the turns of those before it have not come.
    ClientSocket agent(port);
    ASSERT_TRUE(agent.send_all(request("/mcp?token=good")));
    std::string answer = agent.read_until("done");
    EXPECT_EQ(parse_reply(answer).status, 200) << answer;
    served.handler.without_token.release();
}

// Answers of kSize bytes each; counts the requests it has answered.
class LargeAnswerHandler : public PlainHandler {
  public:
    static constexpr std::size_t kSize = 8 << 20;
    HttpAnswer answer_request(const HttpHead&, const HeadVerdict&, std::string,
                              const RequestLife&) override {
        ++answered;
        return plain_text_answer(200, std::string(kSize, 'a'));
    }
    std::atomic<std::size_t> answered{0};
};

// One whole answer from the socket: its status and the length of its body, or 0 when the
// connection ended first.
std::pair<int, std::size_t> read_whole_answer(ClientSocket& client) {
    std::string text = client.read_until("\r\n\r\n");
    HttpReply head = parse_reply(text);
    std::size_t length = std::stoul(head.header("content-length").value_or("0"));
    std::size_t have = head.body.size();
    char buffer[65536];
    while (have < length) {
        ssize_t count = ::recv(client.fd(), buffer, sizeof buffer, 0);
        if (count <= 0) return {0, have};
        have += static_cast<std::size_t>(count);
    }
    return {head.status, have};
}

TEST(HttpServerBudget, AnswersWaitingToBeReadCountAgainstTheBytesInFlight) {
    // Room for four such answers and their heads, not five.
    constexpr std::size_t kHeld = 4;
    MemoryBudget budget(kHeld * LargeAnswerHandler::kSize + (LargeAnswerHandler::kSize / 2));
    HttpServerLimits limits = long_waits();
    limits.budget = &budget;
    Served<LargeAnswerHandler> served(limits);
    const std::uint16_t port = served.server.port();

    // Peers with the token that do not read yet: the answers exceed what the sockets'
    // buffers take, so each waits in the server for its peer.
    constexpr std::size_t kPeers = 6;
    std::vector<std::unique_ptr<ClientSocket>> peers(kPeers);
    for (auto& peer : peers) {
        peer = std::make_unique<ClientSocket>(port);
        ASSERT_TRUE(peer->send_all(kept_request(port, "/mcp?token=good")));
    }
    // Every answer has been made, and every peer has the beginning of its own.
    ASSERT_TRUE(comes_to_pass([&] {
        return served.handler.answered.load() == kPeers &&
               std::all_of(peers.begin(), peers.end(),
                           [](const auto& peer) { return readable_bytes(peer->fd()) > 0; });
    }));
    EXPECT_EQ(budget.in_use() / LargeAnswerHandler::kSize, kHeld) << budget.in_use();

    // Those held come whole once read; the others were given a 503 in their place.
    std::size_t whole = 0;
    std::size_t refused = 0;
    for (auto& peer : peers) {
        auto [status, length] = read_whole_answer(*peer);
        if (status == 200 && length == LargeAnswerHandler::kSize) ++whole;
        if (status == 503) ++refused;
    }
    EXPECT_EQ(whole, kHeld);
    EXPECT_EQ(refused, kPeers - kHeld);
    EXPECT_TRUE(comes_to_pass([&] { return budget.in_use() == 0; })) << budget.in_use();

    // With room again, the next answer on a kept connection comes whole.
    ASSERT_TRUE(peers[0]->send_all(kept_request(port, "/mcp?token=good")));
    EXPECT_EQ(read_whole_answer(*peers[0]), std::make_pair(200, LargeAnswerHandler::kSize));
}

}  // namespace
}  // namespace dovrenik::mcp::testing
