/*
 * Judges a request by its head alone: check_head() returns a finished answer for one that must go
 * no further, or nothing, in which case the caller has the parsed query and goes on to the body.
 * It splits the target first, so that an absolute-form authority can be judged in place of Host,
 * then puts host and origins before path, method, query and content type. Refusals made before the
 * path is known to match carry no CORS headers; the later ones and the preflight do. Nothing is
 * kept between calls.
 */
#include "mcp/http_gate.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>

#include <fmt/format.h>

#include "common/ascii.hpp"

namespace dovrenik::mcp {

namespace {

// The request headers an answer may depend on, so that a cache does not give one origin's answer
// to another.
constexpr std::string_view kVaryValue =
    "origin, access-control-request-method, access-control-request-headers";

}  // namespace

TargetParts split_target(std::string_view target) {
    TargetParts parts;
    constexpr std::string_view scheme = "http://";
    if (ascii::starts_with_ignoring_case(target, scheme)) {
        std::string_view rest = target.substr(scheme.size());
        std::size_t path_start = rest.find_first_of("/?");
        parts.authority = rest.substr(0, path_start);
        target =
            path_start == std::string_view::npos ? std::string_view("/") : rest.substr(path_start);
        if (target.front() == '?') {
            parts.path = "/";
            parts.query = target.substr(1);
            return parts;
        }
    }
    auto mark = target.find('?');
    parts.path = target.substr(0, mark);
    if (mark != std::string_view::npos) parts.query = target.substr(mark + 1);
    return parts;
}

bool HttpGate::host_allowed(std::string_view host) {
    if (host.empty()) return false;
    bool bracketed = host.front() == '[';
    std::string_view name = host;
    std::string_view port;
    // An IPv6 address has colons of its own, so its port is looked for only after the bracket:
    // "[::1]:80" gives name "::1" and port "80". Without brackets "::1" is cut at its first colon,
    // and the port ":1" fails the digit check below.
    if (bracketed) {
        auto close = host.find(']');
        if (close == std::string_view::npos) return false;
        name = host.substr(1, close - 1);
        std::string_view after = host.substr(close + 1);
        if (!after.empty() && after.front() != ':') return false;
        if (!after.empty()) port = after.substr(1);
    } else if (auto colon = host.find(':'); colon != std::string_view::npos) {
        name = host.substr(0, colon);
        port = host.substr(colon + 1);
    }
    if (port.size() > 5 ||
        !std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return false;
    }
    if (!bracketed && ascii::equals_ignoring_case(name, "localhost")) return true;
    std::string text(name);
    if (bracketed) {
        in6_addr address6{};
        if (::inet_pton(AF_INET6, text.c_str(), &address6) != 1) return false;
        if (IN6_IS_ADDR_LOOPBACK(&address6)) return true;
        return IN6_IS_ADDR_V4MAPPED(&address6) && address6.s6_addr[12] == 127;
    }
    in_addr address{};
    if (::inet_pton(AF_INET, text.c_str(), &address) != 1) return false;
    return (ntohl(address.s_addr) >> 24) == 127;
}

bool HttpGate::origin_allowed(std::string_view origin) {
    return std::find(kAllowedOrigins.begin(), kAllowedOrigins.end(), origin) !=
           kAllowedOrigins.end();
}

bool HttpGate::is_json_content_type(std::string_view content_type) {
    // Parameters do not count: "application/problem+json; charset=utf-8" is judged as
    // "application/problem+json", whose subtype ends in "+json".
    std::string_view essence = ascii::trim_blanks(content_type.substr(0, content_type.find(';')));
    auto slash = essence.find('/');
    if (slash == std::string_view::npos) return false;
    std::string_view type = essence.substr(0, slash);
    std::string_view subtype = essence.substr(slash + 1);
    if (!ascii::equals_ignoring_case(type, "application") || subtype.empty()) return false;
    if (ascii::equals_ignoring_case(subtype, "json")) return true;
    return subtype.size() > 5 &&
           ascii::equals_ignoring_case(subtype.substr(subtype.size() - 5), "+json");
}

std::optional<HttpAnswer> HttpGate::check_head(const RequestHead& head, QueryMap& query) {
    // HTTP/1.1 requires exactly one Host; HTTP/1.0 clients may send none.
    if (head.hosts.size() > 1) return plain_text_answer(400, "more than one Host header");
    if (head.hosts.empty() && head.minor_version >= 1) {
        return plain_text_answer(400, "missing Host header");
    }
    // A page on another site (or a rebound DNS name) must not drive the desktop: only
    // loopback names and the three allowed origins get past this point. The authority
    // of an absolute-form target stands in for Host.
    TargetParts target = split_target(head.target);
    std::optional<std::string_view> host;
    if (!target.authority.empty()) {
        host = target.authority;
    } else if (!head.hosts.empty()) {
        host = head.hosts.front();
    }
    bool origins_allowed =
        std::all_of(head.origins.begin(), head.origins.end(),
                    [](std::string_view origin) { return origin_allowed(origin); });
    // With no Host and no authority, possible here only for HTTP/1.0, the origins alone decide. An
    // empty list of origins passes.
    if ((host && !host_allowed(*host)) || !origins_allowed) {
        return plain_text_answer(403, "Forbidden");
    }
    if (target.path != kRoutePath) return plain_text_answer(404, "");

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
    } else if (auto parsed = parse_query_string(target.query); !parsed.ok()) {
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

void HttpGate::add_cors_headers(const RequestHead& head, HttpAnswer& answer) {
    // The one allowed origin is echoed back, and with several Origin headers none is. Vary is
    // added either way, since the answer without the header depends on the origin too.
    if (head.origins.size() == 1 && origin_allowed(head.origins.front())) {
        answer.headers.emplace_back("Access-Control-Allow-Origin",
                                    std::string(head.origins.front()));
    }
    answer.headers.emplace_back("Vary", std::string(kVaryValue));
}

}  // namespace dovrenik::mcp
