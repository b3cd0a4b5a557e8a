// HTTP_GET and HTTP_POST. The scheme is checked here as written; the guard against local
// and internal addresses lives in the client, which checks the host its own URL parser
// finds and every address it actually connects to.

#include <fmt/format.h>

#include "common/text.hpp"
#include "script/script_desktop.hpp"
#include "script/statements.hpp"

namespace dovrenik::statements {
namespace {

bool has_http_scheme(std::string_view url) {
    return url.starts_with("http://") || url.starts_with("https://");
}

// Shared by both statements: scheme, client, sending, then the outcome. The result variable is
// written only on success, so after an error it keeps its old value.
ExecResult request(std::string_view keyword, const HttpRequest& http_request,
                   const std::string& result_var, RunContext& context) {
    const std::string url = http_request.url;
    if (!has_http_scheme(url)) return Error(fmt::format("{}: 無効なURLスキーム: {}", keyword, url));
    HttpRequester* client = context.desktop != nullptr ? context.desktop->http.get() : nullptr;
    if (client == nullptr) {
        return Error(
            fmt::format("{}: クライアント構築失敗: {}", keyword, "HTTP クライアントがありません"));
    }
    HttpAnswer answer = client->send(http_request);
    // The answer holds either a failure or the response text; get_if yields null for the text.
    if (auto* failure = std::get_if<HttpFailure>(&answer)) {
        // Each kind returns from here. One that fell through would reach std::get below while the
        // answer holds a failure, and that throws.
        switch (failure->kind) {
            case HttpFailureKind::Refused:
                return Error(fmt::format(
                    "{}: ローカルホスト/内部IPへのアクセスは禁止されています: {}", keyword, url));
            case HttpFailureKind::ClientBuild:
                return Error(
                    fmt::format("{}: クライアント構築失敗: {}", keyword, failure->message));
            case HttpFailureKind::Request:
                return Error(fmt::format("{}: リクエスト失敗: {}", keyword, failure->message));
        }
    }
    context.text_vars[result_var] = text::to_valid_utf8(std::get<std::string>(answer));
    return ExecFlow::Normal;
}

}  // namespace

// The two empty fields are the body and the content type, which a GET leaves unset.
ExecResult execute(const statement::HttpGet& get, RunContext& context) {
    return request("HTTP_GET", HttpRequest{HttpMethod::Get, get.url, {}, {}}, get.result_var,
                   context);
}

ExecResult execute(const statement::HttpPost& post, RunContext& context) {
    std::string body;
    // A missing body variable is no error: the request goes out with an empty body. The text is
    // copied, so the script's variable survives the move below, and the same name may serve as
    // body and result.
    if (auto found = context.text_vars.find(post.body_var); found != context.text_vars.end()) {
        body = found->second;
    }
    // The content type is fixed; the body is not checked here to be JSON.
    return request("HTTP_POST",
                   HttpRequest{HttpMethod::Post, post.url, std::move(body), "application/json"},
                   post.result_var, context);
}

}  // namespace dovrenik::statements
