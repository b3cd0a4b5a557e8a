// The HTTP server's treatment of peers by trust, against the running server with a plain
// handler: a request whose target carries "token=good" is trusted.

#include <poll.h>
#include <sys/socket.h>

#include <thread>

#include <gtest/gtest.h>

#include "mcp/http_server.hpp"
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
    HttpAnswer answer_request(const HttpHead&, std::string) override {
        return plain_text_answer(200, std::string(kAnswerSize, 'a'));
    }
    HttpAnswer answer_body_fault(const HttpHead&, const HttpFault& fault) override {
        return plain_text_answer(fault.status, fault.description);
    }
};

// A server whose waits would outlast any test: only what the server decides ends them.
class ServedPlainly {
  public:
    ServedPlainly() : server(handler, limits()) {
        EXPECT_TRUE(server.bind_loopback(0).ok());
        thread_ = std::thread([this] { (void)server.serve(); });
    }
    ~ServedPlainly() { stop(); }
    void stop() {
        server.stop();
        if (thread_.joinable()) thread_.join();
    }
    static HttpServerLimits limits() {
        HttpServerLimits limits;
        limits.answer_deadline = std::chrono::hours(1);
        limits.trusted_wait = std::chrono::hours(1);
        limits.idle_timeout = std::chrono::hours(1);
        return limits;
    }

    PlainHandler handler;
    HttpServer server;

  private:
    std::thread thread_;
};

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

}  // namespace
}  // namespace dovrenik::mcp::testing
