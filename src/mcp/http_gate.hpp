#pragma once
// The checks the endpoint makes before a request reaches the JSON-RPC handler, in the
// order they are made, and the CORS headers of its answers. Independent of the HTTP
// server library, so each rule can be tested as a plain call.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bridge/app_origin.hpp"
#include "mcp/http_answer.hpp"
#include "mcp/query_string.hpp"

namespace dovrenik::mcp {

inline constexpr std::string_view kRoutePath = "/mcp";
inline constexpr std::size_t kBodyLimitBytes = 2'097'152;
// A request without a valid token can only be served as one of the three open methods,
// whose bodies are small; its body is refused beyond this before anything parses it.
inline constexpr std::size_t kUntrustedBodyLimitBytes = 64 * 1024;

// Compared exactly: "http://localhost:3000" is another origin. The last is the web
// view's own origin for the embedded page.
inline constexpr std::array<std::string_view, 3> kAllowedOrigins = {"http://localhost",
                                                                    "http://127.0.0.1", app_origin};

inline constexpr std::string_view kBodyTooLargeText =
    "Failed to buffer the request body: length limit exceeded";
inline constexpr std::string_view kBodyUnreadablePrefix = "Failed to buffer the request body: ";
inline constexpr std::string_view kQueryPrefix = "Failed to deserialize query string: ";
inline constexpr std::string_view kNotJsonPrefix = "Failed to parse the request body as JSON: ";
inline constexpr std::string_view kNotRequestPrefix =
    "Failed to deserialize the JSON body into the target type: ";
inline constexpr std::string_view kContentTypeText =
    "Expected request with `Content-Type: application/json`";

// What the gate needs of a request before its body is read.
struct RequestHead {
    std::string_view method;
    std::string_view target;  // as sent: origin form (path, "?", query) or absolute form
    int minor_version = 1;    // HTTP/1.0 or HTTP/1.1
    std::vector<std::string_view> hosts;    // every Host header, usually one
    std::vector<std::string_view> origins;  // every Origin header, usually none or one
    std::optional<std::string_view> content_type;
};

class HttpGate {
  public:
    // The answer for a request that must not reach the handler, or none; for a request
    // that goes on, `query` receives its parameters. Order: no Host in HTTP/1.1 or more
    // than one (400), foreign Host or Origin (403), another path (404), preflight
    // (OPTIONS, answered here), another method (405), unreadable query (400), not a JSON
    // body type (415).
    static std::optional<HttpAnswer> check_head(const RequestHead& head, QueryMap& query);

    // The CORS headers that every answer of the route carries.
    static void add_cors_headers(const RequestHead& head, HttpAnswer& answer);

    // A loopback address or "localhost", with any port or none. Every other name is
    // refused, so that a page whose DNS name was rebound to 127.0.0.1 cannot reach us.
    static bool host_allowed(std::string_view host);
    static bool origin_allowed(std::string_view origin);
    static bool is_json_content_type(std::string_view content_type);
};

// A request target split into the authority of its absolute form (empty for the origin
// form), its path and its query (after "?").
struct TargetParts {
    std::string_view authority;
    std::string_view path;
    std::string_view query;
};
TargetParts split_target(std::string_view target);

}  // namespace dovrenik::mcp
