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

#include "common/app_origin.hpp"
#include "mcp/query_string.hpp"

namespace dovrenik::mcp {

inline constexpr std::string_view kRoutePath = "/mcp";
inline constexpr std::size_t kBodyLimitBytes = 2'097'152;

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
    std::string_view target;  // as sent: path, then "?" and the query
    std::optional<std::string_view> host;
    std::vector<std::string_view> origins;  // every Origin header, usually none or one
    std::optional<std::string_view> content_type;
};

struct HttpAnswer {
    int status = 200;
    std::string body;
    std::string content_type;  // empty: no body type
    std::vector<std::pair<std::string, std::string>> headers;
};

HttpAnswer plain_text_answer(int status, std::string body);

class HttpGate {
  public:
    explicit HttpGate(std::uint16_t port);

    // The answer for a request that must not reach the handler, or none; for a request
    // that goes on, `query` receives its parameters. Order: foreign Host or Origin (403),
    // another path (404), preflight (OPTIONS, answered here), another method (405),
    // unreadable query (400), not a JSON body type (415).
    std::optional<HttpAnswer> check_head(const RequestHead& head, QueryMap& query) const;

    // The CORS headers that every answer of the route carries.
    void add_cors_headers(const RequestHead& head, HttpAnswer& answer) const;

    bool host_allowed(std::optional<std::string_view> host) const;
    static bool origin_allowed(std::string_view origin);
    static bool is_json_content_type(std::string_view content_type);

  private:
    std::string loopback_host_;
    std::string localhost_host_;
};

// The path part of a request target (before "?"), and the query part (after it).
std::string_view target_path(std::string_view target);
std::string_view target_query(std::string_view target);

}  // namespace dovrenik::mcp
