#pragma once
// The JSON-RPC side of the endpoint: admission of a request by the rate limit or the token
// (McpHandler::handle) and the five methods (dispatch).

#include <string>

#include <nlohmann/json.hpp>

#include "common/result.hpp"
#include "mcp/protocol.hpp"
#include "mcp/query_string.hpp"
#include "mcp/rate_limiter.hpp"
#include "mcp/request_life.hpp"
#include "mcp/tool_environment.hpp"
#include "service/mcp_token.hpp"

namespace dovrenik::mcp {

// ping, notifications/initialized, initialize, tools/list and tools/call; any other
// method fails with "Unknown method: {}". A tool that waits ends when `life` says the
// request was abandoned.
Result<nlohmann::json> dispatch(const JsonRpcRequest& request, ToolEnvironment& tools,
                                const RequestLife& life);

// How much of `params` the methods read: tools/call reads `name` and the members of
// `arguments`, never inside those, and no method looks into an array there.
inline constexpr int kParamsObjectLevelsRead = 2;

// True for the three methods that need no token (and are rate limited instead).
bool is_open_method(std::string_view method);

class McpHandler {
  public:
    McpHandler(McpToken& token, UnauthRateLimiter& limiter, ToolEnvironment& tools)
        : token_(token), limiter_(limiter), tools_(tools) {}

    // The compact JSON-RPC answer to a request (always sent with status 200): the rate
    // limit admits the open methods, `token_matches` (the result of admits_token for the
    // request's query, asked once per request) the others.
    std::string handle(const JsonRpcRequest& request, bool token_matches, const RequestLife& life);

    // Whether the query's `token` is the process's token.
    bool admits_token(const QueryMap& query);

  private:
    McpToken& token_;
    UnauthRateLimiter& limiter_;
    ToolEnvironment& tools_;
};

}  // namespace dovrenik::mcp
