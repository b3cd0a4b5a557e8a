#include "mcp/http_gate.hpp"

#include <algorithm>

#include <fmt/format.h>

namespace dovrenik::mcp {

namespace {

bool equals_ignoring_ascii_case(std::string_view left, std::string_view right) {
    return left.size() == right.size() &&
           std::equal(left.begin(), left.end(), right.begin(), [](char a, char b) {
               auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
               return lower(a) == lower(b);
           });
}

std::string_view trim_blanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

constexpr std::string_view kVaryValue =
    "origin, access-control-request-method, access-control-request-headers";

}  // namespace

std::string_view target_path(std::string_view target) { return target.substr(0, target.find('?')); }

std::string_view target_query(std::string_view target) {
    auto mark = target.find('?');
    return mark == std::string_view::npos ? std::string_view{} : target.substr(mark + 1);
}

HttpGate::HttpGate(std::uint16_t port)
    : loopback_host_(fmt::format("127.0.0.1:{}", port)),
      localhost_host_(fmt::format("localhost:{}", port)) {}

bool HttpGate::host_allowed(std::optional<std::string_view> host) const {
    if (!host) return false;
    return equals_ignoring_ascii_case(*host, loopback_host_) ||
           equals_ignoring_ascii_case(*host, localhost_host_);
}

bool HttpGate::origin_allowed(std::string_view origin) {
    return std::find(kAllowedOrigins.begin(), kAllowedOrigins.end(), origin) !=
           kAllowedOrigins.end();
}

bool HttpGate::is_json_content_type(std::string_view content_type) {
    std::string_view essence = trim_blanks(content_type.substr(0, content_type.find(';')));
    auto slash = essence.find('/');
    if (slash == std::string_view::npos) return false;
    std::string_view type = essence.substr(0, slash);
    std::string_view subtype = essence.substr(slash + 1);
    if (!equals_ignoring_ascii_case(type, "application") || subtype.empty()) return false;
    if (equals_ignoring_ascii_case(subtype, "json")) return true;
    return subtype.size() > 5 &&
           equals_ignoring_ascii_case(subtype.substr(subtype.size() - 5), "+json");
}

std::optional<HttpAnswer> HttpGate::check_head(const RequestHead& head, QueryMap& query) const {
    // A page on another site (or a rebound DNS name) must not drive the desktop: only
    // the loopback names and the three allowed origins get past this point.
    bool origins_allowed =
        std::all_of(head.origins.begin(), head.origins.end(),
                    [](std::string_view origin) { return origin_allowed(origin); });
    if (!host_allowed(head.host) || !origins_allowed) {
        return plain_text_answer(403, "Forbidden");
    }
    if (target_path(head.target) != kRoutePath) return plain_text_answer(404, "");

    if (head.method == "OPTIONS") {
        HttpAnswer preflight = plain_text_answer(200, "");
        preflight.headers.emplace_back("Access-Control-Allow-Methods", "POST");
        preflight.headers.emplace_back("Access-Control-Allow-Headers", "*");
        add_cors_headers(head, preflight);
        return preflight;
    }

    std::optional<HttpAnswer> refusal;
    if (head.method != "POST") {
        refusal = plain_text_answer(405, "");
        refusal->headers.emplace_back("Allow", "POST");
    } else if (auto parsed = parse_query_string(target_query(head.target)); !parsed.ok()) {
        refusal = plain_text_answer(400, fmt::format("{}{}", kQueryPrefix, parsed.error().message));
    } else if (!head.content_type || !is_json_content_type(*head.content_type)) {
        query = std::move(parsed).value();
        refusal = plain_text_answer(415, std::string(kContentTypeText));
    } else {
        query = std::move(parsed).value();
        return std::nullopt;
    }
    add_cors_headers(head, *refusal);
    return refusal;
}

void HttpGate::add_cors_headers(const RequestHead& head, HttpAnswer& answer) const {
    if (head.origins.size() == 1 && origin_allowed(head.origins.front())) {
        answer.headers.emplace_back("Access-Control-Allow-Origin",
                                    std::string(head.origins.front()));
    }
    answer.headers.emplace_back("Vary", std::string(kVaryValue));
}

}  // namespace dovrenik::mcp
