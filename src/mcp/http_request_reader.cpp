/*
 * Turns a connection's bytes into requests, piece by piece. append() only stores bytes; advance()
 * works through them from `consumed_` on, and `phase_` remembers where it stopped, so a request
 * may be cut anywhere. At the end of a head it stops until read_body() or skip_body() chooses what
 * becomes of the body, and at the end of the body until take_body() clears the state for the next
 * request, whose bytes may already be buffered. Lines are views into `buffer_`, so it is compacted
 * only when no line is in use.
 */
#include "mcp/http_request_reader.hpp"

#include <algorithm>
#include <limits>

#include "common/ascii.hpp"

namespace dovrenik::mcp {

namespace {

// The characters HTTP allows in a method or a header name. The ranges are plain ASCII, whatever
// the locale.
bool is_token_char(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// Empty text is no token, so a header line that begins with its colon is refused, as is one with a
// space before the colon.
bool is_token(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), is_token_char);
}

// Calls `each` with every element of a comma-separated header value, trimmed.
template <typename Each>
void for_each_element(std::string_view value, Each each) {
    // Empty elements are passed on too: "a,,b" gives "a", "" and "b", and an empty value gives one
    // empty element. The callers decide what those mean.
    while (true) {
        auto comma = value.find(',');
        each(ascii::trim_blanks(value.substr(0, comma)));
        if (comma == std::string_view::npos) return;
        value.remove_prefix(comma + 1);
    }
}

// Bounds a chunk's size line together with any extension after its ";".
constexpr std::size_t kChunkLineLimit = 1024;
// The first room of a body; it then doubles, up to the length the head declares.
constexpr std::size_t kFirstBodyRoom = 16 * 1024;
// A buffer of bytes still to be read larger than this is let go once it is empty: one
// large read must not leave every idle connection holding its size.
constexpr std::size_t kKeptBufferCapacity = 16 * 1024;
constexpr std::size_t kUnbounded = std::numeric_limits<std::size_t>::max();

}  // namespace

// The views point into `headers` and end with it; for the reader's own head that is at
// take_body().
std::vector<std::string_view> HttpHead::values(std::string_view name) const {
    std::vector<std::string_view> found;
    for (const auto& [header, value] : headers) {
        if (ascii::equals_ignoring_case(header, name)) found.emplace_back(value);
    }
    return found;
}

// The first header of that name wins; later ones are not looked at.
std::optional<std::string_view> HttpHead::value(std::string_view name) const {
    for (const auto& [header, value] : headers) {
        if (ascii::equals_ignoring_case(header, name)) return value;
    }
    return std::nullopt;
}

// "close" wins over "keep-alive" wherever either stands. With neither, HTTP/1.1 keeps the
// connection and HTTP/1.0 does not.
bool HttpHead::keeps_alive() const {
    bool close = false;
    bool keep_alive = false;
    for (auto value : values("Connection")) {
        for_each_element(value, [&](std::string_view option) {
            close = close || ascii::equals_ignoring_case(option, "close");
            keep_alive = keep_alive || ascii::equals_ignoring_case(option, "keep-alive");
        });
    }
    if (close) return false;
    return minor_version >= 1 || keep_alive;
}

bool HttpHead::expects_continue() const {
    auto expect = value("Expect");
    return minor_version >= 1 && expect && ascii::equals_ignoring_case(*expect, "100-continue");
}

void HttpRequestReader::append(std::string_view bytes) { buffer_.append(bytes); }

// Stray line ends after a request still count as idle, since advance() skips blank lines before a
// request line.
bool HttpRequestReader::idle() const {
    if (phase_ != Phase::RequestLine) return false;
    std::string_view rest(buffer_.data() + consumed_, buffered());
    return rest.find_first_not_of("\r\n") == std::string_view::npos;
}

// Buffer and body are freed at once, which ends every line view, so callers return straight away.
// `head_`, `remaining_` and `chunked_` stay: the answer to the fault may still need the head, and
// declared_body_length() still works after a 413.
HttpRequestReader::Step HttpRequestReader::fail(int status, std::string description, bool in_body) {
    phase_ = Phase::Failed;
    fault_ = HttpFault{status, std::move(description), in_body};
    buffer_.clear();
    buffer_.shrink_to_fit();
    consumed_ = 0;
    body_.clear();
    body_.shrink_to_fit();
    return Step::Fault;
}

// Returns nothing either when the line end has not come (`too_long` false) or when the text is
// over the limit (`too_long` true); neither consumes anything. A returned line is a view into
// `buffer_`, valid until the buffer next changes.
std::optional<std::string_view> HttpRequestReader::next_line(std::size_t limit, bool& too_long) {
    // The limit is on the line's text; its line end (CR LF or LF) does not count.
    too_long = false;
    std::size_t end = buffer_.find('\n', consumed_);
    if (end == std::string::npos) {
        // One byte over the limit may be the CR of a line end whose LF is still to come. With a
        // limit of 8192, 8193 bytes can still be a valid line, but 8194 cannot.
        too_long = buffered() > limit + 1;
        return std::nullopt;
    }
    std::string_view line(buffer_.data() + consumed_, end - consumed_);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.size() > limit) {
        too_long = true;
        return std::nullopt;
    }
    // Line ends count here, though not against `limit`, so the total can pass the head's limit by
    // a line that fitted; advance() checks for that.
    head_bytes_ += end + 1 - consumed_;
    consumed_ = end + 1;
    return line;
}

HttpRequestReader::Step HttpRequestReader::parse_request_line(std::string_view line) {
    auto first = line.find(' ');
    // Without a first space the search must not go on, as npos + 1 would wrap to 0. For "GET /mcp
    // HTTP/1.1" the spaces are at 3 and 8, so the target is the 4 characters from 4.
    auto second = first == std::string_view::npos ? first : line.find(' ', first + 1);
    if (second == std::string_view::npos || line.find(' ', second + 1) != std::string_view::npos) {
        return fail(400, "malformed request line");
    }
    std::string_view method = line.substr(0, first);
    std::string_view target = line.substr(first + 1, second - first - 1);
    std::string_view version = line.substr(second + 1);
    if (!is_token(method) || target.empty()) return fail(400, "malformed request line");
    if (version == "HTTP/1.1" || version == "HTTP/1.0") {
        head_.minor_version = version.back() - '0';
    } else if (version.size() == 8 && version.substr(0, 5) == "HTTP/" && version[6] == '.' &&
               std::isdigit(static_cast<unsigned char>(version[5])) &&
               std::isdigit(static_cast<unsigned char>(version[7]))) {
        return fail(505, "HTTP version not supported");
    } else {
        return fail(400, "malformed request line");
    }
    // The cast matters: where char is signed, bytes from 0x80 up would be negative and pass for
    // control characters.
    if (std::any_of(target.begin(), target.end(),
                    [](char c) { return static_cast<unsigned char>(c) <= 0x20 || c == 0x7f; })) {
        return fail(400, "malformed request target");
    }
    // Copied, because the line's bytes leave the buffer before the request is done.
    head_.method = std::string(method);
    head_.target = std::string(target);
    phase_ = Phase::Headers;
    return Step::NeedMore;
}

// NeedMore means the line was stored and the next one is wanted; the empty line that ends the head
// gives finish_head()'s result instead.
HttpRequestReader::Step HttpRequestReader::parse_header_line(std::string_view line) {
    if (line.empty()) return finish_head();
    // Folded lines are obsolete and a known way to make two readers disagree.
    if (line.front() == ' ' || line.front() == '\t') return fail(400, "folded header line");
    auto colon = line.find(':');
    if (colon == std::string_view::npos || !is_token(line.substr(0, colon))) {
        return fail(400, "malformed header line");
    }
    std::string_view value = ascii::trim_blanks(line.substr(colon + 1));
    // next_line() strips only the CR right before the LF. A CR elsewhere in the value could pass
    // for a line end with another reader, so it is refused.
    if (std::any_of(value.begin(), value.end(),
                    [](char c) { return c == '\0' || c == '\r' || c == '\n'; })) {
        return fail(400, "malformed header value");
    }
    head_.headers.emplace_back(std::string(line.substr(0, colon)), std::string(value));
    return Step::NeedMore;
}

// Decides how the body is delimited: chunked, by a length, or, with neither header, no body at
// all, as `remaining_` is still 0 from the last reset.
HttpRequestReader::Step HttpRequestReader::finish_head() {
    auto codings = head_.values("Transfer-Encoding");
    auto lengths = head_.values("Content-Length");
    if (!codings.empty()) {
        // HTTP/1.0 has no transfer codings: a peer that sends one frames its body in a way
        // that another reader on the path may not.
        if (head_.minor_version == 0) {
            return fail(400, "Transfer-Encoding in an HTTP/1.0 request", true);
        }
        // Two readers could each believe a different one of the headers and disagree on where the
        // next request begins.
        if (!lengths.empty()) {
            return fail(400, "both Transfer-Encoding and Content-Length", true);
        }
        std::vector<std::string_view> all;
        for (auto value : codings) for_each_element(value, [&](auto c) { all.push_back(c); });
        // "chunked" must stand alone: "gzip, chunked" makes two elements and is refused, since no
        // other coding can be undone here.
        if (all.size() != 1 || !ascii::equals_ignoring_case(all.front(), "chunked")) {
            return fail(501, "unsupported transfer coding");
        }
        chunked_ = true;
    } else if (!lengths.empty()) {
        std::optional<std::size_t> length;
        bool valid = true;
        // Repeated lengths are accepted when they agree, in one header or several: "5, 5" is 5,
        // while "5, 6" is invalid.
        for (auto value : lengths) {
            for_each_element(value, [&](std::string_view text) {
                if (text.empty() || !std::all_of(text.begin(), text.end(),
                                                 [](char c) { return c >= '0' && c <= '9'; })) {
                    valid = false;
                    // Leaves only the lambda; `valid` carries the failure out of both loops.
                    return;
                }
                // Beyond any limit is all the same: saturate rather than overflow.
                std::size_t number = 0;
                for (char digit : text) {
                    // The bound leaves room for the largest digit. With a 64-bit size_t it is
                    // 1844674407370955160, and ten times that plus 9 still fits; once saturated,
                    // the number stays so.
                    number =
                        number > (kUnbounded - 9) / 10 ? kUnbounded : number * 10 + (digit - '0');
                }
                if (length && *length != number) valid = false;
                length = number;
            });
        }
        if (!valid || !length) return fail(400, "invalid Content-Length header", true);
        remaining_ = *length;
    }
    phase_ = Phase::AwaitingChoice;
    return Step::Head;
}

void HttpRequestReader::read_body(std::optional<std::size_t> limit, BudgetShare* room) {
    // The choice is taken once per request; in any other phase the call changes nothing.
    if (phase_ != Phase::AwaitingChoice) return;
    keep_body_ = true;
    room_ = room;
    body_limit_ = limit.value_or(limits_.body);
    // A length of 0 goes straight to BodyDone, so a request without a body still yields
    // Step::Body.
    phase_ = chunked_ ? Phase::ChunkSize : (remaining_ == 0 ? Phase::BodyDone : Phase::Fixed);
}

std::optional<std::size_t> HttpRequestReader::declared_body_length() const {
    if (chunked_) return std::nullopt;
    // `remaining_` counts down as the body is read, so this is the full length only until
    // advance() takes the first body bytes. It is 0 when the head declares no body.
    return remaining_;
}

void HttpRequestReader::skip_body() {
    // Called for its change of phase. With `keep_body_` then off, bytes are counted past without
    // being stored, and the body limit does not apply.
    read_body();
    keep_body_ = false;
}

// Room for `more` bytes of the body, taken from the budget before the body grows. The
// body doubles its way to the length its head declares (or to the limit when chunked),
// so it holds at most twice what has come, and a length declared but never sent costs
// nothing.
bool HttpRequestReader::make_room(std::size_t more) {
    const std::size_t needed = body_.size() + more;
    if (needed <= body_.capacity()) return true;
    // For a declared length this is the whole body, since `remaining_` still includes the bytes
    // about to be taken.
    const std::size_t most = chunked_ ? body_limit_ : body_.size() + remaining_;
    // With 100000 bytes declared, a first piece of 10000 gets room for 16384; when 20000 are
    // needed, doubling gives 32768. `needed` wins when one piece is larger than the doubled room.
    const std::size_t room =
        std::max(needed, std::min(most, std::max(2 * body_.capacity(), kFirstBodyRoom)));
    // Asked for the new total, not the difference, and before anything is allocated. Without a
    // budget the body grows freely up to its limit.
    if (room_ && !room_->grow_to(room)) return false;
    // A fresh string, since growing one in place may double past the room taken.
    std::string grown;
    grown.reserve(room);
    grown.append(body_);
    body_.swap(grown);
    return true;
}

HttpRequestReader::Step HttpRequestReader::take_body_bytes(std::size_t wanted) {
    // Never takes more than `wanted`, so the bytes of a following chunk line or request stay in
    // the buffer. Success is NeedMore even when all were there; callers look at `remaining_`.
    std::size_t taken = std::min(wanted, buffered());
    if (keep_body_ && taken > 0) {
        if (!make_room(taken)) return fail(503, "no room for the body", true);
        body_.append(buffer_, consumed_, taken);
    }
    consumed_ += taken;
    remaining_ -= taken;
    return Step::NeedMore;
}

void HttpRequestReader::compact() {
    if (consumed_ == 0) return;
    if (consumed_ == buffer_.size()) {
        if (buffer_.capacity() > kKeptBufferCapacity) {
            // clear() would keep the capacity; swapping with an empty string gives the memory
            // back.
            std::string().swap(buffer_);
        } else {
            buffer_.clear();
        }
        consumed_ = 0;
    } else if (consumed_ >= 64 * 1024 || consumed_ * 2 >= buffer_.size()) {
        buffer_.erase(0, consumed_);
        consumed_ = 0;
    }
}

// Also needed after a skipped body, where it returns an empty string: only this call leaves
// BodyDone. `buffer_` keeps its unread bytes, so a request sent ahead is found by the next
// advance().
std::string HttpRequestReader::take_body() {
    std::string body = std::move(body_);
    body_.clear();
    head_ = HttpHead{};
    head_bytes_ = 0;
    remaining_ = 0;
    chunked_ = false;
    keep_body_ = true;
    room_ = nullptr;
    body_limit_ = limits_.body;
    body_length_ = 0;
    phase_ = Phase::RequestLine;
    compact();
    return body;
}

// Each `continue` goes on with the phase just set, so one call reads as far as the buffered bytes
// allow. It returns only when they run out, at a finished head or body, or on a fault.
HttpRequestReader::Step HttpRequestReader::advance() {
    bool too_long = false;
    for (;;) {
        switch (phase_) {
            case Phase::RequestLine: {
                auto line = next_line(limits_.request_line, too_long);
                if (too_long) return fail(431, "request line too long");
                if (!line) return compact(), Step::NeedMore;
                if (line->empty()) {
                    // Blank lines before a request are allowed and not counted.
                    head_bytes_ = 0;
                    continue;
                }
                if (parse_request_line(*line) == Step::Fault) return Step::Fault;
                continue;
            }
            case Phase::Headers: {
                // The guard keeps the subtraction from wrapping when the request line alone has
                // used up the head's limit.
                std::size_t left = limits_.head > head_bytes_ ? limits_.head - head_bytes_ : 0;
                auto line = next_line(left, too_long);
                // The second test is for the line ends: with 10 bytes left, a text of 10 passes
                // next_line(), but its CR LF brings the total 2 over.
                if (too_long || (line && head_bytes_ > limits_.head)) {
                    return fail(431, "request header fields too large");
                }
                if (!line) return compact(), Step::NeedMore;
                Step step = parse_header_line(*line);
                if (step != Step::NeedMore) return step;
                continue;
            }
            case Phase::AwaitingChoice:
                return Step::Head;
            case Phase::Fixed:
                // Judged by the declared length, before any of the body is stored.
                if (keep_body_ && remaining_ > body_limit_) {
                    return fail(413, "length limit exceeded", true);
                }
                if (take_body_bytes(remaining_) == Step::Fault) return Step::Fault;
                if (remaining_ > 0) return compact(), Step::NeedMore;
                phase_ = Phase::BodyDone;
                continue;
            case Phase::ChunkSize: {
                auto line = next_line(kChunkLineLimit, too_long);
                if (too_long) return fail(400, "invalid chunk size line", true);
                if (!line) return compact(), Step::NeedMore;
                // Extensions after ";" are dropped: "1a;x" is read as "1a", 1 * 16 + 10 = 26
                // bytes.
                std::string_view size_text = ascii::trim_blanks(line->substr(0, line->find(';')));
                // Fifteen hex digits are 60 bits, so the sum below cannot overflow a 64-bit
                // size_t.
                if (size_text.empty() || size_text.size() > 15) {
                    return fail(400, "invalid chunk size", true);
                }
                std::size_t size = 0;
                for (char c : size_text) {
                    int digit = std::isxdigit(static_cast<unsigned char>(c))
                                    ? (std::isdigit(static_cast<unsigned char>(c))
                                           ? c - '0'
                                           : ascii::to_lower(c) - 'a' + 10)
                                    : -1;
                    if (digit < 0) return fail(400, "invalid chunk size", true);
                    size = size * 16 + static_cast<std::size_t>(digit);
                }
                if (size == 0) {
                    // The count starts afresh, so the trailers get the head's limit to themselves.
                    head_bytes_ = 0;
                    phase_ = Phase::Trailers;
                    continue;
                }
                body_length_ += size;
                // The sum of all chunks so far is checked as soon as a size is announced, before
                // that chunk's data is read.
                if (keep_body_ && body_length_ > body_limit_) {
                    return fail(413, "length limit exceeded", true);
                }
                remaining_ = size;
                phase_ = Phase::ChunkData;
                continue;
            }
            case Phase::ChunkData:
                if (take_body_bytes(remaining_) == Step::Fault) return Step::Fault;
                if (remaining_ > 0) return compact(), Step::NeedMore;
                phase_ = Phase::ChunkEnd;
                continue;
            case Phase::ChunkEnd: {
                // Only a bare line end may follow the data. The limit of 1 lets a wrong byte be
                // refused without waiting for a distant LF: three bytes with no LF among them are
                // already too long.
                auto line = next_line(1, too_long);
                if (too_long || (line && !line->empty())) {
                    return fail(400, "chunk not followed by a line end", true);
                }
                if (!line) return compact(), Step::NeedMore;
                phase_ = Phase::ChunkSize;
                continue;
            }
            case Phase::Trailers: {
                std::size_t left = limits_.head > head_bytes_ ? limits_.head - head_bytes_ : 0;
                auto line = next_line(left, too_long);
                if (too_long) return fail(431, "trailer fields too large");
                if (!line) return compact(), Step::NeedMore;
                // Trailer lines are read past and not added to the head; the empty line ends the
                // body.
                if (line->empty()) phase_ = Phase::BodyDone;
                continue;
            }
            case Phase::BodyDone:
                // Repeated on every call until take_body(), so bytes of the next request wait in
                // the buffer.
                return Step::Body;
            case Phase::Failed:
                return Step::Fault;
        }
    }
}

}  // namespace dovrenik::mcp
