#pragma once
// One HTTP answer as the endpoint builds it, and its bytes on the wire.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dovrenik::mcp {

struct HttpAnswer {
    int status = 200;
    std::string body;
    std::string content_type;  // empty: no body type
    std::vector<std::pair<std::string, std::string>> headers;
};

// A plain-text answer; an empty body carries no Content-Type.
HttpAnswer plain_text_answer(int status, std::string body);

// 503 for a request that the bytes in flight leave no room for; the peer may retry.
HttpAnswer busy_answer();
// 503 in place of an answer that the bytes in flight leave no room for while it is sent.
HttpAnswer busy_answer_for_answer();

// The status line and the headers (Content-Length always, "Connection: close" when the
// connection ends after it), up to the blank line before the body.
std::string format_head(const HttpAnswer& answer, bool closes_connection);
// The head and the body.
std::string format_answer(const HttpAnswer& answer, bool closes_connection);

std::string_view reason_phrase(int status);

}  // namespace dovrenik::mcp
