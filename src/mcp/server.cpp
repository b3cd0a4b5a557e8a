#include "mcp/server.hpp"

#include <cstdio>
#include <memory>
#include <new>

#include <fmt/format.h>

#include "bridge/event_names.hpp"
#include "mcp/dispatch.hpp"
#include "mcp/engine_run_launcher.hpp"
#include "mcp/http_gate.hpp"
#include "mcp/http_server.hpp"
#include "mcp/protocol.hpp"
#include "mcp/rate_limiter.hpp"

namespace dovrenik::mcp {

namespace {

RequestHead head_of(const HttpHead& request) {
    RequestHead head;
    head.method = request.method;
    head.target = request.target;
    head.minor_version = request.minor_version;
    head.hosts = request.values("Host");
    head.origins = request.values("Origin");
    head.content_type = request.value("Content-Type");
    return head;
}

// What the bodies of all requests in flight, their parsed params and the answers waiting
// for their peers may hold together.
// Its last part is kept for small requests (whose body and tree stay within the small
// holding each): bodies coming in slowly, with the token or not and however many, never
// take it, so an ordinary call of another agent always finds room. The reserve is what
// every connection within the cap holding a small body and its tree would take.
constexpr std::size_t kInFlightBudget = 128 << 20;
constexpr std::size_t kSmallHolding = 64 << 10;
constexpr std::size_t kSmallRequestsReserve = 32 << 20;
// Requests without a valid token served at the same time: each is quick, but hundreds at
// once would take the processor from an agent with the token.
constexpr std::size_t kUntrustedAtOnce = 2;

HttpServerLimits server_limits(MemoryBudget& budget) {
    HttpServerLimits limits;
    limits.budget = &budget;
    limits.untrusted_at_once = kUntrustedAtOnce;
    return limits;
}

}  // namespace

struct McpServer::Impl : HttpHandler {
    Impl(McpToken& token_in, ToolEnvironment& tools)
        : token(token_in),
          handler(token_in, limiter, tools),
          budget(kInFlightBudget, kSmallRequestsReserve, kSmallHolding),
          http(*this, server_limits(budget)) {
        // Large bodies and answers, built by any worker thread, must not stay resident.
        map_large_blocks_apart();
    }

    McpToken& token;
    UnauthRateLimiter limiter;
    McpHandler handler;
    MemoryBudget budget;
    HttpServer http;

    // The head's checks and the token, once per request: what they decide is kept with the
    // request until it is answered.
    HeadVerdict judge_head(const HttpHead& head) override {
        HeadVerdict verdict;
        verdict.early = HttpGate::check_head(head_of(head), verdict.query);
        verdict.trusted = !verdict.early && handler.admits_token(verdict.query);
        if (!verdict.trusted) verdict.body_limit = kUntrustedBodyLimitBytes;
        return verdict;
    }

    HttpAnswer answer_request(const HttpHead& head, const HeadVerdict& verdict, std::string body,
                              const RequestLife& life) override {
        HttpAnswer answer;
        try {
            answer = answer_body(verdict.trusted, body, life);
        } catch (const std::bad_alloc&) {
            // Memory ran out for this request alone: it is refused, the others go on.
            body = std::string();
            answer = busy_answer();
        }
        HttpGate::add_cors_headers(head_of(head), answer);
        return answer;
    }

    HttpAnswer answer_body_fault(const HttpHead& head, const HttpFault& fault) override {
        HttpAnswer answer;
        if (fault.status == 413) {
            answer = plain_text_answer(413, std::string(kBodyTooLargeText));
        } else if (fault.status == 503) {
            answer = busy_answer();  // the budget had no room for the body as it came
        } else {
            answer = plain_text_answer(
                400, fmt::format("{}{}", kBodyUnreadablePrefix, fault.description));
        }
        HttpGate::add_cors_headers(head_of(head), answer);
        return answer;
    }

    HttpAnswer answer_body(bool trusted, const std::string& body, const RequestLife& life);
};

HttpAnswer McpServer::Impl::answer_body(bool trusted, const std::string& body,
                                        const RequestLife& life) {
    // The tree of params, held until the request is answered, counts against the budget.
    BudgetShare tree_share(&budget);
    RequestReadOptions options;
    options.keep_params = trusted;
    options.params_object_levels = kParamsObjectLevelsRead;
    options.budget = &tree_share;
    auto read = read_json_rpc_request(body, options);
    if (auto* fault = std::get_if<RequestReadError>(&read)) {
        if (fault->fault == RequestFault::OverBudget) return busy_answer();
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
        answer.body = handler.handle(request, trusted, life);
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
    TRY_STATUS(impl_->http.bind_loopback(port));
    port_ = impl_->http.port();
    return {};
}

Status McpServer::serve() { return impl_->http.serve(); }

void McpServer::stop() {
    if (impl_) impl_->http.stop();
}

std::size_t McpServer::open_connections() const { return impl_->http.open_connections(); }

bool bind_or_report(McpServer& server, std::uint16_t port, EventSink& page) {
    auto bound = server.bind(port);
    if (!bound.ok()) {
        std::fprintf(
            stderr, "%s\n",
            fmt::format("[MCP] ポート{}のバインドに失敗しました: {}", port, bound.error().message)
                .c_str());
        std::string text = fmt::format(
            "MCPサーバーのポート{}が使用中です。別のアプリが占有している可能性があります。"
            "設定からポートを変更してdovrenikを再起動してください。",
            port);
        page.emit(event_names::mcp_port_error, dump_compact(nlohmann::json(text)));
        return false;
    }
    std::fprintf(stderr, "%s\n",
                 fmt::format("[MCP] サーバー起動: http://127.0.0.1:{}/mcp", port).c_str());
    return true;
}

void start(McpServices services) {
    std::uint16_t port = services.state.settings.copy().mcp_port;
    EngineRunLauncher engine_launcher(services.state.player, services.state.script_runner,
                                      services.app);
    RunLauncher& launcher = services.launcher ? *services.launcher : engine_launcher;
    ToolEnvironment tools(services.app, services.state.recorder->shared(),
                          services.state.player.flags(), services.state.script_runner.flags(),
                          launcher, services.capture);
    tools.input_display = services.state.input_display.get();
    McpServer server(services.token, tools);
    if (!bind_or_report(server, port, services.app)) return;
    if (auto served = server.serve(); !served.ok()) {
        std::fprintf(stderr, "%s\n",
                     fmt::format("[MCP] サーバーエラー: {}", served.error().message).c_str());
    }
}

}  // namespace dovrenik::mcp
