#include "mcp/dispatch.hpp"

#include <fmt/format.h>

#include "mcp/tools.hpp"

namespace dovrenik::mcp {

namespace {

using nlohmann::json;

json initialize_result() {
    return {{"capabilities", {{"tools", json::object()}}},
            {"protocolVersion", "2024-11-05"},
            {"serverInfo", {{"name", "dovrenik"}, {"version", "0.5.0"}}}};
}

Result<json> call_tool_method(const JsonRpcRequest& request, ToolEnvironment& tools,
                              const RequestLife& life) {
    if (!request.params) return make_error("params is required");
    const json& params = *request.params;
    if (!params.is_object()) return make_error("tool name is required");
    auto name = params.find("name");
    if (name == params.end() || !name->is_string()) return make_error("tool name is required");
    auto arguments = params.find("arguments");
    // Read in place: a copy of a large argument object would cost as much as its reading.
    static const json no_arguments = json::object();
    return call_tool(tools, name->get_ref<const std::string&>(),
                     arguments == params.end() ? no_arguments : *arguments, life);
}

// Every tools/list answer is the same text up to its id, which comes last: that head is
// written once, on the first request.
std::string tools_list_answer(const std::optional<std::string>& id) {
    static const std::string head = [] {
        std::string whole = write_json_rpc_result(std::nullopt, json{{"tools", list_tools()}});
        constexpr std::string_view absent_id_tail = "null}";
        whole.resize(whole.size() - absent_id_tail.size());
        return whole;
    }();
    const std::string_view id_text = id ? std::string_view(*id) : std::string_view("null");
    std::string answer;
    answer.reserve(head.size() + id_text.size() + 1);
    answer += head;
    answer += id_text;
    answer += '}';
    return answer;
}

}  // namespace

bool is_open_method(std::string_view method) {
    return method == "ping" || method == "initialize" || method == "notifications/initialized";
}

Result<json> dispatch(const JsonRpcRequest& request, ToolEnvironment& tools,
                      const RequestLife& life) {
    const std::string& method = request.method;
    if (method == "ping" || method == "notifications/initialized") return json::object();
    if (method == "initialize") return initialize_result();
    if (method == "tools/list") return json{{"tools", list_tools()}};
    if (method == "tools/call") return call_tool_method(request, tools, life);
    return make_error(fmt::format("Unknown method: {}", method));
}

std::string McpHandler::handle(const JsonRpcRequest& request, bool token_matches,
                               const RequestLife& life) {
    if (is_open_method(request.method)) {
        if (!limiter_.allow()) {
            return write_json_rpc_error(
                request.id, RpcError{kRateLimitErrorCode, std::string(kRateLimitErrorMessage)});
        }
    } else if (!token_matches) {
        // The first request that needs the token fixes it, and stores a new one when the
        // file holds none, so the file is there for the agent to read from then on.
        (void)token_.get();
        return write_json_rpc_error(request.id,
                                    RpcError{kAuthErrorCode, std::string(kAuthErrorMessage)});
    }
    if (request.method == "tools/list") return tools_list_answer(request.id);
    auto result = dispatch(request, tools_, life);
    if (!result.ok()) {
        return write_json_rpc_error(request.id,
                                    RpcError{kDispatchErrorCode, result.error().message});
    }
    return write_json_rpc_result(request.id, result.value());
}

bool McpHandler::admits_token(const QueryMap& query) {
    auto presented = query.find("token");
    std::string_view value = presented == query.end() ? std::string_view{} : presented->second;
    const auto token = token_.known();
    return token && tokens_match(*token, value);
}

}  // namespace dovrenik::mcp
