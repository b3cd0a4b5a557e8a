/*
 * Checks the HTTP client against small servers on the loopback address, in two groups. The guard
 * tests ask for local addresses in many spellings and expect a refusal before any connection is
 * made, then put single URLs and socket addresses to the guard's own functions. The request tests
 * need a server that the guard would refuse, so they name an allowed address and let the
 * after_guard hook redirect the connection once the guard has passed it. Each server runs its own
 * thread, which counts connections and stores requests for the test to read back.
 */
#include "platform/system/http_client.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace dovrenik::http_client {
namespace {

// A plain TCP server on one loopback address that records every connection and request
// and answers each with a fixed response (or, when `stall` is set, never answers).
class LoopbackServer {
  public:
    // Leaves the outcome of binding in bound() and does not throw, because a machine may lack
    // IPv6; a test that needs the server asserts bound() first.
    LoopbackServer(int family, std::string response, bool stall = false)
        : response_(std::move(response)), stall_(stall) {
        listener_ = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int yes = 1;
        ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        // Large enough for either family. The port stays zero, so the system picks a free one,
        // which getsockname reads back below.
        sockaddr_storage address{};
        socklen_t length = 0;
        if (family == AF_INET) {
            auto* v4 = reinterpret_cast<sockaddr_in*>(&address);
            v4->sin_family = AF_INET;
            v4->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            length = sizeof(sockaddr_in);
        } else {
            auto* v6 = reinterpret_cast<sockaddr_in6*>(&address);
            v6->sin6_family = AF_INET6;
            v6->sin6_addr = in6addr_loopback;
            length = sizeof(sockaddr_in6);
        }
        bound_ = ::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
                 ::listen(listener_, 16) == 0;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        // The port is kept in network byte order in both address types, so it is turned round
        // before it goes into a URL.
        port_ = ntohs(family == AF_INET ? reinterpret_cast<sockaddr_in*>(&address)->sin_port
                                        : reinterpret_cast<sockaddr_in6*>(&address)->sin6_port);
        // Started last, since serve() uses the listener at once.
        thread_ = std::thread([this] { serve(); });
    }
    // The order matters: the flag ends the loops of serve(), the shutdown wakes its poll, and the
    // listener is closed only after the join, so the thread never polls a descriptor that is
    // already closed.
    ~LoopbackServer() {
        finishing_.store(true);
        ::shutdown(listener_, SHUT_RDWR);
        thread_.join();
        ::close(listener_);
    }

    bool bound() const { return bound_; }
    int port() const { return port_; }
    int connections() const { return connections_.load(); }
    std::vector<std::string> requests() const {
        // The copy is made under the lock, because serve() may be adding a request at the same
        // moment.
        std::lock_guard lock(mutex_);
        return requests_;
    }

  private:
    // Takes one connection at a time, so requests_ holds the requests in the order the connections
    // were accepted. Each request is stored before its answer is written; a test that has received
    // the answer will therefore find the request in requests().
    void serve() {
        while (!finishing_.load()) {
            pollfd descriptor{listener_, POLLIN, 0};
            // The wait is cut into 50 ms pieces so that the loop sees finishing_ even when nobody
            // connects.
            if (::poll(&descriptor, 1, 50) <= 0) continue;
            const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0) continue;
            // Counted on accept, before anything is read, so a connection that sends nothing
            // counts as well.
            ++connections_;
            std::string request = read_request(connection);
            {
                std::lock_guard lock(mutex_);
                requests_.push_back(request);
            }
            if (stall_) {
                // Holds the connection open without answering until the client hangs up, which
                // shows as a read of zero bytes, or until the server is being destroyed.
                while (!finishing_.load()) {
                    pollfd peer{connection, POLLIN, 0};
                    if (::poll(&peer, 1, 50) > 0) {
                        char drain[256];
                        if (::read(connection, drain, sizeof drain) <= 0) break;
                    }
                }
            } else {
                (void)!::write(connection, response_.data(), response_.size());
            }
            ::close(connection);
        }
    }

    // Collects bytes until the headers and the announced body are complete. If the peer closes, a
    // read fails or two seconds pass in silence, it gives back what has come so far. The check
    // stands before the poll, so a complete request is returned without waiting for more bytes.
    static std::string read_request(int connection) {
        std::string request;
        char chunk[4096];
        while (true) {
            const std::size_t header_end = request.find("\r\n\r\n");
            if (header_end != std::string::npos) {
                std::size_t body_length = 0;
                const std::size_t field = request.find("Content-Length: ");
                // The field must lie before the end of the headers, so the same words inside a
                // body are not taken for it. The 16 below is the length of "Content-Length: ",
                // which is matched in exactly this spelling.
                if (field != std::string::npos && field < header_end) {
                    body_length = std::stoul(request.substr(field + 16));
                }
                // The 4 is the blank line's "\r\n\r\n". With header_end at 100 and a body of 17
                // bytes, the request is complete at 121 bytes.
                if (request.size() >= header_end + 4 + body_length) return request;
            }
            pollfd peer{connection, POLLIN, 0};
            if (::poll(&peer, 1, 2000) <= 0) return request;
            const ssize_t count = ::read(connection, chunk, sizeof chunk);
            if (count <= 0) return request;
            request.append(chunk, static_cast<std::size_t>(count));
        }
    }

    std::string response_;
    bool stall_;
    int listener_ = -1;
    bool bound_ = false;
    int port_ = 0;
    // Set by the destructor on the test's thread and read by serve() on its own, hence atomic; the
    // same holds the other way round for connections_.
    std::atomic<bool> finishing_{false};
    std::atomic<int> connections_{0};
    // Guards requests_; mutable so that the const requests() can lock it.
    mutable std::mutex mutex_;
    std::vector<std::string> requests_;
    std::thread thread_;
};

// Builds a whole response with the length taken from the body. Each extra header must bring its
// own "\r\n", because the blank line that ends the headers follows directly.
std::string response(std::string_view status, std::string_view body,
                     std::string_view extra_headers = "") {
    return std::string("HTTP/1.1 ") + std::string(status) +
           "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n" +
           std::string(extra_headers) + "\r\n" + std::string(body);
}

// True only for a refusal by the guard. A body, or a failure of another kind such as a time-out,
// gives false, so a request that merely went wrong does not pass for a refused one.
bool is_refused(const HttpAnswer& answer) {
    const auto* failure = std::get_if<HttpFailure>(&answer);
    return failure != nullptr && failure->kind == HttpFailureKind::Refused;
}

// Both servers really listen, so a form that slipped past the guard would reach something and show
// in the counts at the end.
TEST(HttpClientGuard, EveryLocalFormIsRefusedAndTheServerReceivesNothing) {
    LoopbackServer v4(AF_INET, response("200 OK", "reached"));
    LoopbackServer v6(AF_INET6, response("200 OK", "reached"));
    ASSERT_TRUE(v4.bound());
    const std::string port = std::to_string(v4.port());
    std::vector<std::string> urls = {
        "http://127.0.0.1:" + port + "/",
        "http://127.0.0.5:" + port + "/",
        "http://localhost:" + port + "/",
        "http://LocalHost:" + port + "/",
        "http://0:" + port + "/",
        "http://0.0.0.0:" + port + "/",
        "http://2130706433:" + port + "/",
        "http://0x7f000001:" + port + "/",
        "http://017700000001:" + port + "/",
        "http://127.1:" + port + "/",
        "http://[::ffff:127.0.0.1]:" + port + "/",
        "http://[::ffff:7f00:1]:" + port + "/",
        "http://127.0.0.1:" + port + "?@example.com/",
        "http://127.0.0.1:" + port + "#@example.com/",
        "http://user@127.0.0.1:" + port + "/",
        "https://127.0.0.1:" + port + "/",
        // Names that resolve to this machine: refused when connecting.
        "http://anything.localhost:" + port + "/",
    };
    // This machine's own name resolves to one of its addresses.
    char host_name[256] = {};
    // One byte less than the array is offered, so the name stays terminated even if it is cut
    // short.
    if (::gethostname(host_name, sizeof host_name - 1) == 0 && host_name[0] != '\0') {
        urls.push_back("http://" + std::string(host_name) + ":" + port + "/");
    }
    // Without IPv6 on the machine these forms have no server to aim at and are left out.
    if (v6.bound()) {
        const std::string port6 = std::to_string(v6.port());
        urls.push_back("http://[::1]:" + port6 + "/");
        urls.push_back("http://[0:0:0:0:0:0:0:1]:" + port6 + "/");
        urls.push_back("http://localhost:" + port6 + "/");
    }
    for (const std::string& url : urls) {
        SCOPED_TRACE(url);
        // The guard must not depend on the method, so each URL is tried with both.
        for (HttpMethod method : {HttpMethod::Get, HttpMethod::Post}) {
            EXPECT_TRUE(is_refused(send({method, url, "{}", "application/json"})));
        }
    }
    EXPECT_EQ(v4.connections(), 0);
    EXPECT_EQ(v6.connections(), 0);
}

TEST(HttpClientGuard, TheHostOfTheUrlParserDecides) {
    struct Case {
        std::string url;
        UrlVerdict verdict;
    } cases[] = {
        {"http://localhost/", UrlVerdict::Refused},
        {"http://LOCALHOST/", UrlVerdict::Refused},
        {"http://127.0.0.5/", UrlVerdict::Refused},
        {"http://[::1]:8080/", UrlVerdict::Refused},
        {"http://[::]/", UrlVerdict::Refused},
        {"http://user@10.1.2.3/", UrlVerdict::Refused},
        {"http://192.168.0.1:80/", UrlVerdict::Refused},
        {"http://169.254.1.1/", UrlVerdict::Refused},
        {"http://172.16.0.1/", UrlVerdict::Refused},
        {"http://172.31.255.255/", UrlVerdict::Refused},
        {"http://0.0.0.0/", UrlVerdict::Refused},
        {"http://[fe80::1]/", UrlVerdict::Refused},
        {"http://[fc00::1]/", UrlVerdict::Refused},
        {"http://[::ffff:10.0.0.1]/", UrlVerdict::Refused},
        {"http://2130706433/", UrlVerdict::Refused},
        {"http://0/", UrlVerdict::Refused},
        {"http://example.com@127.0.0.1/", UrlVerdict::Refused},
        {"http://172.20.1.1/", UrlVerdict::Refused},
        {"http://0x0a000001/", UrlVerdict::Refused},  // 10.0.0.1 as the parser reads it
        {"http://172.15.0.1/", UrlVerdict::Allowed},
        {"http://172.32.0.1/", UrlVerdict::Allowed},
        {"http://11.0.0.1/", UrlVerdict::Allowed},
        {"http://198.18.0.1/", UrlVerdict::Allowed},
        {"https://example.com/api", UrlVerdict::Allowed},
        {"http://127.0.0.1@example.com/", UrlVerdict::Allowed},
        {"ftp://example.com/", UrlVerdict::Unparsable},
        {"http:///", UrlVerdict::Unparsable},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.url);
        EXPECT_EQ(check_url(entry.url), entry.verdict);
    }
}

// Puts bare socket addresses to is_refused_address(), with no URL parsing or name lookup before
// it.
TEST(HttpClientGuard, AddressesAreClassifiedByTheirRanges) {
    const auto v4 = [](const char* text) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        ::inet_pton(AF_INET, text, &address.sin_addr);
        return is_refused_address(reinterpret_cast<sockaddr*>(&address), sizeof address);
    };
    const auto v6 = [](const char* text) {
        sockaddr_in6 address{};
        address.sin6_family = AF_INET6;
        ::inet_pton(AF_INET6, text, &address.sin6_addr);
        return is_refused_address(reinterpret_cast<sockaddr*>(&address), sizeof address);
    };
    for (const char* refused : {"127.0.0.1", "127.255.255.254", "0.0.0.0", "0.1.2.3", "10.0.0.1",
                                "172.16.0.1", "172.31.0.1", "192.168.1.1", "169.254.169.254"}) {
        EXPECT_TRUE(v4(refused)) << refused;
    }
    for (const char* allowed : {"8.8.8.8", "172.15.255.255", "172.32.0.0", "192.169.0.1",
                                "198.18.0.1", "100.64.0.1", "1.0.0.0"}) {
        EXPECT_FALSE(v4(allowed)) << allowed;
    }
    // The range fe80::/10 reaches up to febf, and fc00::/7 takes in fd12. An address under ::ffff:
    // is judged by the IPv4 address it carries.
    for (const char* refused : {"::", "::1", "fe80::1", "febf::1", "fc00::1", "fd12::1",
                                "::ffff:127.0.0.1", "::ffff:192.168.0.1", "::ffff:0.0.0.0"}) {
        EXPECT_TRUE(v6(refused)) << refused;
    }
    for (const char* allowed : {"2001:db8::1", "fec0::1", "::ffff:8.8.8.8", "2606:4700::1"}) {
        EXPECT_FALSE(v6(allowed)) << allowed;
    }
}

// The client is sent to 198.18.0.1 (a network-test address the guard allows); only after
// the guard has approved it does the seam point the connection at the loopback server.
Options through_seam_to(std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    Options options;
    options.timeout = timeout;
    options.after_guard = [](sockaddr* address, socklen_t) {
        // Only the IPv4 address is replaced. The port stays as the URL gave it, which is why the
        // tests put the loopback server's port into the URL.
        if (address->sa_family != AF_INET) return;
        reinterpret_cast<sockaddr_in*>(address)->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    };
    return options;
}

TEST(HttpClientRequests, GetAndPostReachTheServerAsAsked) {
    LoopbackServer server(AF_INET, response("200 OK", "{\"ok\":true}"));
    ASSERT_TRUE(server.bound());
    const std::string base = "http://198.18.0.1:" + std::to_string(server.port());

    HttpAnswer got = send({HttpMethod::Get, base + "/api?q=1", {}, {}}, through_seam_to());
    ASSERT_TRUE(std::holds_alternative<std::string>(got));
    EXPECT_EQ(std::get<std::string>(got), "{\"ok\":true}");

    HttpAnswer posted =
        send({HttpMethod::Post, base + "/submit", "{\"name\":\"日本\"}", "application/json"},
             through_seam_to());
    ASSERT_TRUE(std::holds_alternative<std::string>(posted));

    HttpAnswer empty_post =
        send({HttpMethod::Post, base + "/empty", "", "application/json"}, through_seam_to());
    ASSERT_TRUE(std::holds_alternative<std::string>(empty_post));

    // All three requests are here, in order: each send() returned with its answer, and the server
    // stores a request before it answers.
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_TRUE(requests[0].starts_with("GET /api?q=1 HTTP/1.1\r\n")) << requests[0];
    EXPECT_EQ(requests[0].find("Content-Type"), std::string::npos);
    EXPECT_TRUE(requests[1].starts_with("POST /submit HTTP/1.1\r\n")) << requests[1];
    EXPECT_NE(requests[1].find("\r\nContent-Type: application/json\r\n"), std::string::npos);
    // An Expect header would make the client wait for an interim answer, which this server does
    // not send.
    EXPECT_EQ(requests[1].find("Expect:"), std::string::npos);
    EXPECT_TRUE(requests[1].ends_with("\r\n\r\n{\"name\":\"日本\"}")) << requests[1];
    // An empty body must still be announced with a length of zero.
    EXPECT_NE(requests[2].find("\r\nContent-Length: 0\r\n"), std::string::npos);
}

TEST(HttpClientRequests, ErrorStatusesGiveTheirBodyAndRedirectsAreNotFollowed) {
    LoopbackServer missing(AF_INET, response("404 Not Found", "no such page"));
    const std::string base = "http://198.18.0.1:" + std::to_string(missing.port());
    HttpAnswer answer = send({HttpMethod::Get, base + "/", {}, {}}, through_seam_to());
    ASSERT_TRUE(std::holds_alternative<std::string>(answer));
    EXPECT_EQ(std::get<std::string>(answer), "no such page");

    // A client that followed the Location would not hand back the body of the 302 itself, so
    // getting "moved" shows that it stopped there.
    LoopbackServer moved(
        AF_INET, response("302 Found", "moved", "Location: http://198.18.0.1/elsewhere\r\n"));
    HttpAnswer redirected =
        send({HttpMethod::Get, "http://198.18.0.1:" + std::to_string(moved.port()) + "/", {}, {}},
             through_seam_to());
    ASSERT_TRUE(std::holds_alternative<std::string>(redirected));
    EXPECT_EQ(std::get<std::string>(redirected), "moved");
    EXPECT_EQ(moved.connections(), 1);
}

TEST(HttpClientRequests, ASilentServerEndsInATimeOut) {
    LoopbackServer silent(AF_INET, "", /*stall=*/true);
    const auto started = std::chrono::steady_clock::now();
    HttpAnswer answer =
        send({HttpMethod::Get, "http://198.18.0.1:" + std::to_string(silent.port()) + "/", {}, {}},
             through_seam_to(std::chrono::milliseconds(300)));
    const auto elapsed = std::chrono::steady_clock::now() - started;
    const auto* failure = std::get_if<HttpFailure>(&answer);
    ASSERT_NE(failure, nullptr);
    EXPECT_EQ(failure->kind, HttpFailureKind::Request);
    EXPECT_FALSE(failure->message.empty());
    // Five seconds is generous for a limit of 300 ms yet below the ten seconds through_seam_to()
    // uses by default, so it shows that the given limit was the one applied.
    EXPECT_LT(elapsed, std::chrono::seconds(5));
    EXPECT_EQ(silent.connections(), 1);
}

// The top-level name "invalid" is reserved and never resolves. The guard has no address to judge,
// so the failure counts as a request that failed, not as a refusal.
TEST(HttpClientRequests, ANameThatCannotBeResolvedIsARequestFailure) {
    HttpAnswer answer = send({HttpMethod::Get, "http://no-such-host.invalid/", {}, {}});
    const auto* failure = std::get_if<HttpFailure>(&answer);
    ASSERT_NE(failure, nullptr);
    EXPECT_EQ(failure->kind, HttpFailureKind::Request);
}

}  // namespace
}  // namespace dovrenik::http_client
