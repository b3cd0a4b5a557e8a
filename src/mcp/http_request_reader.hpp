#pragma once
// An incremental reader of HTTP/1.1 requests over one connection's bytes. It keeps no
// more than the limits allow (the head, then at most the body limit), so a peer that
// sends without end cannot grow the process; a body's memory is taken from a budget as
// its bytes come, not for the length its head declares, so a peer that declares much and
// sends little holds little. Any fault ends the connection: after one, the reader cannot
// tell where the next request would begin.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "mcp/memory_budget.hpp"

namespace dovrenik::mcp {

struct HttpLimits {
    std::size_t request_line = 8 * 1024;
    std::size_t head = 64 * 1024;  // request line and header lines together
    std::size_t body = 2'097'152;
};

struct HttpHead {
    std::string method;
    std::string target;                                        // as sent
    int minor_version = 1;                                     // HTTP/1.0 or HTTP/1.1
    std::vector<std::pair<std::string, std::string>> headers;  // names as sent, values trimmed

    // Every value of a header, the name compared without regard to ASCII case.
    std::vector<std::string_view> values(std::string_view name) const;
    std::optional<std::string_view> value(std::string_view name) const;
    // Whether the peer asks to keep the connection after this request.
    bool keeps_alive() const;
    bool expects_continue() const;
};

// Why a request could not be read. `status` is the answer's status code; a fault of the
// body (`in_body`) is answered by the endpoint with its own texts.
struct HttpFault {
    int status = 400;
    std::string description;
    bool in_body = false;
};

class HttpRequestReader {
  public:
    enum class Step {
        NeedMore,  // the buffered bytes end inside a request
        Head,      // head() is complete; call read_body() or skip_body() next
        Body,      // take_body() holds the whole body
        Fault,     // fault() says why; nothing more can be read
    };

    explicit HttpRequestReader(HttpLimits limits = {})
        : limits_(limits), body_limit_(limits.body) {}

    // Keeps the bytes for the next advance(). Bytes may be appended in any state; a peer
    // that sends ahead (the next request, or a body the endpoint skips) is read in turn.
    void append(std::string_view bytes);
    Step advance();

    const HttpHead& head() const { return head_; }
    const HttpFault& fault() const { return fault_; }

    // After Step::Head: keep the body for take_body(), at most `limit` bytes of it (the
    // limits' body size when none), or let it pass unkept (a request answered without its
    // body still has it on the wire before the next one). The memory the body holds is
    // taken from `room` as it grows; a growth it refuses is a fault of status 503.
    void read_body(std::optional<std::size_t> limit = std::nullopt, BudgetShare* room = nullptr);
    void skip_body();
    // After Step::Head: the length the head declares, none for a chunked body.
    std::optional<std::size_t> declared_body_length() const;
    // After Step::Body: the body; the reader then waits for the next request.
    std::string take_body();

    // No byte of a request is buffered or read: the connection is idle between requests.
    bool idle() const;
    // Bytes kept now (for tests of the limits).
    std::size_t buffered() const { return buffer_.size() - consumed_; }

  private:
    enum class Phase {
        RequestLine,
        Headers,
        AwaitingChoice,
        Fixed,
        ChunkSize,
        ChunkData,
        ChunkEnd,
        Trailers,
        BodyDone,
        Failed
    };

    Step fail(int status, std::string description, bool in_body = false);
    std::optional<std::string_view> next_line(std::size_t limit, bool& too_long);
    Step parse_request_line(std::string_view line);
    Step parse_header_line(std::string_view line);
    Step finish_head();
    Step take_body_bytes(std::size_t wanted);
    bool make_room(std::size_t more);
    void compact();

    HttpLimits limits_;
    std::string buffer_;
    std::size_t consumed_ = 0;
    Phase phase_ = Phase::RequestLine;
    HttpHead head_;
    HttpFault fault_;
    std::size_t head_bytes_ = 0;
    std::size_t remaining_ = 0;  // of a fixed body or of the current chunk
    bool chunked_ = false;
    bool keep_body_ = true;
    std::size_t body_limit_ = 0;   // of the request being read
    std::size_t body_length_ = 0;  // counted even while skipping
    std::string body_;
    BudgetShare* room_ = nullptr;  // of the body being kept
};

}  // namespace dovrenik::mcp
