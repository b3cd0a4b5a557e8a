#pragma once
// The records of one JSON-RPC exchange on the MCP endpoint: the request as read from the
// body, the answer with its fixed key order, and the error codes.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

#include "mcp/memory_budget.hpp"

namespace dovrenik::mcp {

inline constexpr std::int32_t kDispatchErrorCode = -32000;
inline constexpr std::int32_t kAuthErrorCode = -32001;
inline constexpr std::int32_t kRateLimitErrorCode = -32029;

inline constexpr std::string_view kAuthErrorMessage =
    "認証エラー: URLに ?token=<token> "
    "パラメータが必要です。dovrenikの設定画面でトークンを確認してください。";
inline constexpr std::string_view kRateLimitErrorMessage =
    "レート制限超過: リクエストが多すぎます。しばらくしてからリトライしてください。";

struct JsonRpcRequest {
    std::string jsonrpc;
    std::string method;
    std::optional<nlohmann::json> params;  // absent and null are both none
    // The id's JSON text as sent (blanks between its tokens removed), so that a number
    // beyond double precision or an object's key order comes back unchanged.
    std::optional<std::string> id;
};

struct RpcError {
    std::int32_t code = kDispatchErrorCode;
    std::string message;
};

// Why a body could not be read: the HTTP layer answers each kind differently.
enum class RequestFault { NotJson, NotRequest, OverBudget };

struct RequestReadError {
    RequestFault fault = RequestFault::NotJson;
    std::string description;
};

struct RequestReadOptions {
    // Whether `params` is built. A request without a valid token can only be served as
    // one of the open methods, which never read it, so its body builds no tree at all.
    bool keep_params = true;
    // When set, only the objects of `params` are built, this many levels deep (`params`
    // itself is level 0); arrays, and containers below, are kept empty, of their kind.
    // What no reader looks at then costs no memory and no time.
    std::optional<int> params_object_levels;
    // Takes what the parsed `params` costs in memory; none: not bounded.
    BudgetShare* budget = nullptr;
};

// Reads the body as an object (known keys at most once each, other keys ignored) or as
// an array of exactly [jsonrpc, method, params, id], in time linear in its size. A NUL
// byte or nesting deeper than kMaxJsonNesting is not JSON, and is refused before the body
// is parsed; a `params` whose tree the budget cannot hold is refused as OverBudget. Only
// `params` is built as a tree; `id` is kept as its text.
std::variant<JsonRpcRequest, RequestReadError> read_json_rpc_request(
    std::string_view body, const RequestReadOptions& options = {});

// Compact JSON: "jsonrpc", then "result" or "error", then "id" (null when none). Free
// values inside are written with their object keys in ascending byte order.
std::string write_json_rpc_result(const std::optional<std::string>& id,
                                  const nlohmann::json& result);
std::string write_json_rpc_error(const std::optional<std::string>& id, const RpcError& error);

// Compact output that never throws: text that is not valid UTF-8 is replaced, not refused.
std::string dump_compact(const nlohmann::json& value);

}  // namespace dovrenik::mcp
