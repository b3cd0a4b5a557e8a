#pragma once
// The blocking HTTP client of scripts (libcurl with OpenSSL), with a guard that keeps
// requests away from this machine and the internal network: the host its own URL
// parser finds is checked as text and as an address literal, and every address it
// actually connects to (after name resolution) is checked before the socket is made.
// Redirects are not followed; only http and https are spoken; proxies are not used.

#include <sys/socket.h>

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <variant>

namespace dovrenik::http_client {

enum class Method { Get, Post };

struct Request {
    Method method = Method::Get;
    std::string url;
    std::string body;          // POST only
    std::string content_type;  // POST only; empty sends none
};

enum class FailureKind {
    Refused,      // a local or internal address, by the URL or by a connection
    ClientBuild,  // the client could not be set up
    Request,      // the URL could not be parsed, or sending or receiving failed
};

struct Failure {
    FailureKind kind = FailureKind::Request;
    std::string message;  // the client's text; empty for Refused
};

// The response body as received, whatever the status code, or a failure.
using Answer = std::variant<std::string, Failure>;

struct Options {
    std::chrono::milliseconds timeout{30000};  // the whole request
    // For tests only: called with an address the guard has just approved for a
    // connection, and may change it (to a test server on this machine). The guard
    // has already decided; nothing here can make a refused address pass.
    std::function<void(sockaddr* address, socklen_t length)> after_guard;
};

// True for loopback, unspecified ("this network" 0.0.0.0/8), private (10/8, 172.16/12,
// 192.168/16, fc00::/7) and link-local (169.254/16, fe80::/10) addresses, and the
// IPv4-mapped IPv6 forms of the IPv4 ones.
bool is_refused_address(const sockaddr* address, socklen_t length);

enum class UrlVerdict { Allowed, Refused, Unparsable };

// The host as libcurl's URL parser finds it, lower-cased: refused when it is
// "localhost", "::1", "::" or "0.0.0.0", begins with "127.", "10.", "192.168.",
// "169.254." or "fe80", is 172.16 to 172.31 by its second part, or is an address
// literal that is_refused_address refuses. Names are not resolved here: their
// addresses are checked when connecting.
UrlVerdict check_url(std::string_view url);

// Whether the URL may be requested as far as its text tells: not Refused by check_url.
// Its connections are still checked by send.
bool is_safe_http_url(std::string_view url);

Answer send(const Request& request, const Options& options = {});

}  // namespace dovrenik::http_client
