#include "mcp/server.hpp"

#include <sys/socket.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fmt/format.h>
#include <httplib.h>

#include "mcp/connection_pool.hpp"
#include "mcp/dispatch.hpp"
#include "mcp/engine_run_launcher.hpp"
#include "mcp/http_gate.hpp"
#include "mcp/protocol.hpp"
#include "mcp/rate_limiter.hpp"

namespace dovrenik::mcp {

namespace {

// The library's listen backlog is 5; a burst of agents connecting at once would then
// wait for SYN retries. Listening again on the bound socket widens it.
class LoopbackHttpServer : public httplib::Server {
  public:
    void widen_backlog() { ::listen(svr_sock_, SOMAXCONN); }
};

constexpr std::size_t kKeepAliveRequests = 100'000;

RequestHead head_of(const httplib::Request& request) {
    RequestHead head;
    head.method = request.method;
    head.target = request.target;
    if (auto host = request.headers.find("Host"); host != request.headers.end()) {
        head.host = host->second;
    }
    auto [first, last] = request.headers.equal_range("Origin");
    for (auto it = first; it != last; ++it) head.origins.emplace_back(it->second);
    if (auto type = request.headers.find("Content-Type"); type != request.headers.end()) {
        head.content_type = type->second;
    }
    return head;
}

void apply(const HttpAnswer& answer, httplib::Response& response) {
    response.status = answer.status;
    for (const auto& [name, value] : answer.headers) response.set_header(name, value);
    if (answer.body.empty()) {
        response.body.clear();
    } else {
        response.set_content(answer.body, answer.content_type.c_str());
    }
}

enum class BodyOutcome { Read, TooLarge, Failed };

// Reads the whole body, keeping at most the limit; the rest is still read (and dropped)
// so that the connection stays in step for its next request.
BodyOutcome read_body(const httplib::ContentReader& reader, httplib::Response& response,
                      std::string& body) {
    bool too_large = false;
    bool read = reader([&](const char* data, std::size_t length) {
        if (too_large) return true;
        if (body.size() + length > kBodyLimitBytes) {
            too_large = true;
            body.clear();
            body.shrink_to_fit();
            return true;
        }
        body.append(data, length);
        return true;
    });
    if (!read) return response.status == 413 ? BodyOutcome::TooLarge : BodyOutcome::Failed;
    return too_large ? BodyOutcome::TooLarge : BodyOutcome::Read;
}

}  // namespace

struct McpServer::Impl {
    // The options are set before binding: the listening socket passes them (no delayed
    // ACKs waiting for more data, above all) to every connection it accepts.
    Impl(McpToken& token, ToolEnvironment& tools) : handler(token, limiter, tools) {
        install_routes();
    }

    UnauthRateLimiter limiter;
    McpHandler handler;
    std::unique_ptr<HttpGate> gate;
    LoopbackHttpServer http;

    void install_routes();
    void answer_without_body(const httplib::Request& request, httplib::Response& response);
    void answer_with_body(const httplib::Request& request, httplib::Response& response,
                          const httplib::ContentReader& reader);
    HttpAnswer answer_body(const QueryMap& query, const std::string& body);
};

void McpServer::Impl::install_routes() {
    http.new_task_queue = [] { return new ConnectionPool(); };
    http.set_tcp_nodelay(true);
    http.set_keep_alive_max_count(kKeepAliveRequests);
    http.set_payload_max_length(kBodyLimitBytes);

    // Requests of methods that carry no body are answered before routing: none of them
    // reaches the JSON-RPC handler.
    http.set_pre_routing_handler(
        [this](const httplib::Request& request, httplib::Response& response) {
            const std::string& method = request.method;
            if (method == "POST" || method == "PUT" || method == "PATCH" || method == "DELETE") {
                return httplib::Server::HandlerResponse::Unhandled;
            }
            answer_without_body(request, response);
            return httplib::Server::HandlerResponse::Handled;
        });
    auto with_body = [this](const httplib::Request& request, httplib::Response& response,
                            const httplib::ContentReader& reader) {
        answer_with_body(request, response, reader);
    };
    http.Post(".*", with_body);
    http.Put(".*", with_body);
    http.Patch(".*", with_body);
    http.Delete(".*", with_body);
}

void McpServer::Impl::answer_without_body(const httplib::Request& request,
                                          httplib::Response& response) {
    QueryMap query;
    auto answer = gate->check_head(head_of(request), query);
    // Only POST passes the gate, and POST never comes here.
    apply(answer ? *answer : plain_text_answer(405, ""), response);
}

void McpServer::Impl::answer_with_body(const httplib::Request& request, httplib::Response& response,
                                       const httplib::ContentReader& reader) {
    RequestHead head = head_of(request);
    QueryMap query;
    std::string body;
    if (auto early = gate->check_head(head, query)) {
        read_body(reader, response, body);
        apply(*early, response);
        return;
    }
    HttpAnswer answer;
    switch (read_body(reader, response, body)) {
        case BodyOutcome::TooLarge:
            answer = plain_text_answer(413, std::string(kBodyTooLargeText));
            break;
        case BodyOutcome::Failed:
            answer = plain_text_answer(
                400, fmt::format("{}error reading a body from connection", kBodyUnreadablePrefix));
            break;
        case BodyOutcome::Read:
            answer = answer_body(query, body);
            break;
    }
    gate->add_cors_headers(head, answer);
    apply(answer, response);
}

HttpAnswer McpServer::Impl::answer_body(const QueryMap& query, const std::string& body) {
    auto read = read_json_rpc_request(body);
    if (auto* fault = std::get_if<RequestReadError>(&read)) {
        if (fault->fault == RequestFault::NotJson) {
            return plain_text_answer(400, fmt::format("{}{}", kNotJsonPrefix, fault->description));
        }
        return plain_text_answer(422, fmt::format("{}{}", kNotRequestPrefix, fault->description));
    }
    const auto& request = std::get<JsonRpcRequest>(read);
    HttpAnswer answer;
    answer.status = 200;
    answer.content_type = "application/json";
    try {
        answer.body = handler.handle(query, request);
    } catch (const std::exception& error) {
        // A tool that throws still gets its request answered, as a dispatch failure.
        answer.body = write_json_rpc_error(request.id, RpcError{kDispatchErrorCode, error.what()});
    }
    return answer;
}

McpServer::McpServer(McpToken& token, ToolEnvironment& tools)
    : impl_(std::make_unique<Impl>(token, tools)) {}

McpServer::~McpServer() { stop(); }

Status McpServer::bind(std::uint16_t port) {
    errno = 0;
    int bound = port == 0 ? impl_->http.bind_to_any_port("127.0.0.1")
                          : (impl_->http.bind_to_port("127.0.0.1", port) ? port : -1);
    if (bound <= 0) {
        int code = errno != 0 ? errno : EADDRINUSE;
        return make_error(std::strerror(code));
    }
    port_ = static_cast<std::uint16_t>(bound);
    impl_->gate = std::make_unique<HttpGate>(port_);
    impl_->http.widen_backlog();
    return {};
}

Status McpServer::serve() {
    errno = 0;
    if (impl_->http.listen_after_bind()) return {};
    if (!impl_->http.is_valid()) return make_error("server is not valid");
    return make_error(errno != 0 ? std::strerror(errno) : "accept failed");
}

void McpServer::stop() {
    if (impl_) impl_->http.stop();
}

void start(McpServices services) {
    std::uint16_t port = services.state.settings.copy().mcp_port;
    EngineRunLauncher engine_launcher(services.state.player, services.state.script_runner,
                                      services.app);
    RunLauncher& launcher = services.launcher ? *services.launcher : engine_launcher;
    ToolEnvironment tools(services.app, services.state.recorder->shared(),
                          services.state.player.flags(), services.state.script_runner.flags(),
                          launcher, services.capture);
    McpServer server(services.token, tools);
    if (auto bound = server.bind(port); !bound.ok()) {
        std::fprintf(
            stderr, "%s\n",
            fmt::format("[MCP] ポート{}のバインドに失敗しました: {}", port, bound.error().message)
                .c_str());
        std::string text = fmt::format(
            "MCPサーバーのポート{}が使用中です。別のアプリが占有している可能性があります。"
            "設定からポートを変更してdovrenikを再起動してください。",
            port);
        services.app.emit("mcp_port_error", dump_compact(nlohmann::json(text)));
        return;
    }
    std::fprintf(stderr, "%s\n",
                 fmt::format("[MCP] サーバー起動: http://127.0.0.1:{}/mcp", port).c_str());
    if (auto served = server.serve(); !served.ok()) {
        std::fprintf(stderr, "%s\n",
                     fmt::format("[MCP] サーバーエラー: {}", served.error().message).c_str());
    }
}

}  // namespace dovrenik::mcp
