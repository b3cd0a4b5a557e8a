#pragma once
// The blocking HTTP client of scripts (libcurl with OpenSSL), with a guard that keeps
// requests away from this machine and the internal network: the host its own URL
// parser finds is checked as text and as an address literal, and every address it
// actually connects to (after name resolution) is checked before the socket is made.
// Redirects are not followed; only http and https are spoken; proxies are not used.

#include <sys/socket.h>

#include <chrono>
#include <functional>
#include <string_view>

#include "script/script_desktop.hpp"

namespace dovrenik::http_client {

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

// The request and its answer are the script's own (script/script_desktop.hpp): HTTP_GET
// and HTTP_POST are what this client serves.
HttpAnswer send(const HttpRequest& request, const Options& options = {});

}  // namespace dovrenik::http_client
