/*
 * Builds plain-text and busy answers and turns an answer into HTTP/1.1 bytes. The builders only
 * fill an HttpAnswer; format_head derives the status line and length from it, so a head must be
 * formatted again whenever the answer is replaced or its body changes.
 */
#include "mcp/http_answer.hpp"

#include <fmt/format.h>

namespace dovrenik::mcp {

HttpAnswer plain_text_answer(int status, std::string body) {
    HttpAnswer answer;
    answer.status = status;
    answer.body = std::move(body);
    // With no type set, format_head leaves the Content-Type line out.
    if (!answer.body.empty()) answer.content_type = "text/plain; charset=utf-8";
    return answer;
}

std::string_view reason_phrase(int status) {
    switch (status) {
        case 100:
            return "Continue";
        case 200:
            return "OK";
        case 400:
            return "Bad Request";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 408:
            return "Request Timeout";
        case 413:
            return "Content Too Large";
        case 415:
            return "Unsupported Media Type";
        case 422:
            return "Unprocessable Content";
        case 431:
            return "Request Header Fields Too Large";
        case 501:
            return "Not Implemented";
        case 503:
            return "Service Unavailable";
        case 505:
            return "HTTP Version Not Supported";
        // A status missing above also gets this phrase, so a new one needs its own case.
        default:
            return "Internal Server Error";
    }
}

namespace {

HttpAnswer busy(std::string text) {
    HttpAnswer answer = plain_text_answer(503, std::move(text));
    // The value is in seconds.
    answer.headers.emplace_back("Retry-After", "1");
    return answer;
}

}  // namespace

HttpAnswer busy_answer() {
    return busy("Server busy: too many large requests in flight; retry later");
}

HttpAnswer busy_answer_for_answer() {
    return busy("Server busy: too many large answers waiting to be read; retry later");
}

std::string format_head(const HttpAnswer& answer, bool closes_connection) {
    std::string out =
        fmt::format("HTTP/1.1 {} {}\r\n", answer.status, reason_phrase(answer.status));
    if (!answer.content_type.empty()) {
        out += fmt::format("Content-Type: {}\r\n", answer.content_type);
    }
    // Content-Length and Connection are added below, so an entry for either here would send it
    // twice.
    for (const auto& [name, value] : answer.headers) out += fmt::format("{}: {}\r\n", name, value);
    // Counted in bytes and written even for an empty body, as 0: on a kept connection it tells the
    // peer where this answer ends.
    out += fmt::format("Content-Length: {}\r\n", answer.body.size());
    if (closes_connection) out += "Connection: close\r\n";
    // Ends the head; ConnectionSteps::send_formatted looks for this blank line to insert its
    // keep-alive header before it.
    out += "\r\n";
    return out;
}

// Copies the body behind the head into one string, whereas send_answer passes the two separately.
std::string format_answer(const HttpAnswer& answer, bool closes_connection) {
    std::string out = format_head(answer, closes_connection);
    out += answer.body;
    return out;
}

}  // namespace dovrenik::mcp
