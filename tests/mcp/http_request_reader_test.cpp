// The HTTP/1.1 request reader on its own: framing, limits and the bytes it keeps.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "mcp/http_request_reader.hpp"

namespace dovrenik::mcp {
namespace {

using Step = HttpRequestReader::Step;

// After a fault, bodies still holds the requests completed before it, and pending stays false
// because read_all returns before working it out.
struct Outcome {
    std::vector<std::string> bodies;  // of every whole request, in order
    std::optional<HttpFault> fault;
    bool pending = false;  // bytes of an unfinished request are left
};

// Feeds the bytes in pieces of `piece` bytes, reading every body.
Outcome read_all(std::string_view bytes, std::size_t piece = 1, HttpLimits limits = {}) {
    HttpRequestReader reader(limits);
    Outcome outcome;
    // A piece of 0 would never advance this loop. The last piece may be shorter, since substr
    // stops at the end of the bytes.
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
        reader.append(bytes.substr(at, piece));
        // One append can complete several steps, so the reader is advanced until it asks for more.
        // Two pipelined requests fed whole give Head, Body, Head, Body and then NeedMore.
        for (bool more = true; more;) {
            switch (reader.advance()) {
                case Step::NeedMore:
                    more = false;
                    break;
                case Step::Head:
                    // The choice between reading and skipping a body is made here, after Head and
                    // before the next advance.
                    reader.read_body();
                    break;
                case Step::Body:
                    outcome.bodies.push_back(reader.take_body());
                    break;
                case Step::Fault:
                    outcome.fault = reader.fault();
                    return outcome;
            }
        }
    }
    // Bytes that stop in the middle of a request leave the reader not idle, which tells a cut-off
    // request from a clean end.
    outcome.pending = !reader.idle();
    return outcome;
}

// The blank line that ends a head is left off, so a case can add its own headers before closing
// it.
const std::string kHead = "POST /mcp HTTP/1.1\r\nHost: localhost\r\n";

TEST(HttpRequestReader, FramingOfBodies) {
    struct Row {
        const char* what;
        std::string bytes;
        std::vector<std::string> bodies;
    };
    // A request without a body still yields one empty body. Chunk sizes are hexadecimal: sizes 3
    // and A give 3 + 10 = 13 bytes, with the extension and the trailer left out of the body.
    const std::vector<Row> rows = {
        {"no body", kHead + "\r\n", {""}},
        {"fixed length", kHead + "Content-Length: 3\r\n\r\nabc", {"abc"}},
        {"bare line ends", "POST /mcp HTTP/1.1\nHost: x\nContent-Length: 2\n\nab", {"ab"}},
        {"blank lines before the request", "\r\n\r\n" + kHead + "\r\n", {""}},
        {"the same length twice",
         kHead + "Content-Length: 2, 2\r\nContent-Length: 2\r\n\r\nab",
         {"ab"}},
        {"chunked with extensions and trailers",
         kHead + "Transfer-Encoding: Chunked\r\n\r\n3;a=b\r\nabc\r\nA\r\n0123456789\r\n0\r\n"
                 "X-Trailer: 1\r\n\r\n",
         {"abc0123456789"}},
        {"pipelined",
         kHead + "Content-Length: 1\r\n\r\na" + kHead + "Content-Length: 1\r\n\r\nb",
         {"a", "b"}},
    };
    for (const auto& row : rows) {
        // Single bytes split every line end and chunk size across appends, 7 makes the splits fall
        // at odd places, and the full size delivers everything in one append.
        for (std::size_t piece : {std::size_t{1}, std::size_t{7}, row.bytes.size()}) {
            SCOPED_TRACE(fmt::format("{}, pieces of {}", row.what, piece));
            auto outcome = read_all(row.bytes, piece);
            // The description is evaluated only when the expectation fails, which is when there is
            // a fault to dereference.
            EXPECT_FALSE(outcome.fault) << outcome.fault->description;
            EXPECT_EQ(outcome.bodies, row.bodies);
            EXPECT_FALSE(outcome.pending);
        }
    }
}

TEST(HttpRequestReader, Faults) {
    HttpLimits small;
    // The request line is counted without its line end: "POST /" is 6, 17 letters follow and "
    // HTTP/1.1" is 9, which makes exactly 32. With 18 letters it is refused.
    small.request_line = 32;
    // The head is counted with its line ends and closing blank line: 17 for the request line, 5
    // for "X: " and its line end, 2 for the blank line and 72 of filler make 96.
    small.head = 96;
    // Chunk sizes are added up against this limit. Chunks of 5 and 4 make 9, and the fault comes
    // at the second size line, before any of that chunk's data.
    small.body = 8;
    struct Row {
        const char* what;
        std::string bytes;
        int status;
        // A bad or excessive Content-Length counts as a fault of the body although it stands in
        // the head, while an unknown transfer coding does not.
        bool in_body;
    };
    const std::vector<Row> rows = {
        {"request line one over", "POST /" + std::string(18, 'a') + " HTTP/1.1\r\n", 431, false},
        {"head one over",
         "POST / HTTP/1.1\r\nX: " + std::string(96 - 17 - 5 - 2 + 1, 'a') + "\r\n\r\n", 431, false},
        {"body over the limit", "POST / HTTP/1.1\r\nContent-Length: 9\r\n\r\n", 413, true},
        {"chunks over the limit",
         "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n5\r\naaaaa\r\n4\r\n", 413, true},
        {"negative length", "POST / HTTP/1.1\r\nContent-Length: -5\r\n\r\n", 400, true},
        {"lengths that differ", "POST / HTTP/1.1\r\nContent-Length: 1, 2\r\n\r\n", 400, true},
        {"bad chunk size", "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", 400,
         true},
        {"chunk without its line end",
         "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n1\r\nab\r\n", 400, true},
        {"unknown coding", "POST / HTTP/1.1\r\nTransfer-Encoding: gzip, chunked\r\n\r\n", 501,
         false},
        {"header without colon", "POST / HTTP/1.1\r\nnocolon\r\n\r\n", 400, false},
        {"blank before colon", "POST / HTTP/1.1\r\nHost : x\r\n\r\n", 400, false},
        {"two blanks in the request line", "POST  / HTTP/1.1\r\n", 400, false},
        {"HTTP/2", "POST / HTTP/2.0\r\n", 505, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        auto outcome = read_all(row.bytes, 5, small);
        // This has to stop the test, since the lines below dereference the fault.
        ASSERT_TRUE(outcome.fault);
        EXPECT_EQ(outcome.fault->status, row.status) << outcome.fault->description;
        EXPECT_EQ(outcome.fault->in_body, row.in_body);
    }
    // At the limits themselves nothing is refused.
    auto at_limit = read_all(
        "POST /" + std::string(17, 'a') + " HTTP/1.1\r\n" + "Content-Length: 8\r\n\r\n12345678", 3,
        small);
    // None of the small-limit requests carries a Host header, so the reader itself does not insist
    // on one.
    EXPECT_FALSE(at_limit.fault);
    EXPECT_EQ(at_limit.bodies, std::vector<std::string>{"12345678"});
    auto head_at_limit = read_all(
        "POST / HTTP/1.1\r\nX: " + std::string(96 - 17 - 5 - 2, 'a') + "\r\n\r\n", 5, small);
    EXPECT_FALSE(head_at_limit.fault);
    EXPECT_EQ(head_at_limit.bodies.size(), 1u);
}

TEST(HttpRequestReader, KeepsNoMoreThanTheLimitsAllow) {
    HttpRequestReader reader;
    reader.append(kHead);
    std::string line = "X-Fill: " + std::string(1000, 'a') + "\r\n";
    Step step = Step::NeedMore;
    std::size_t most = 0;
    // The head is never closed, so the loop ends early only through a step other than NeedMore. At
    // 1010 bytes a line, it would otherwise feed about a million bytes.
    for (int i = 0; i < 1000 && step == Step::NeedMore; ++i) {
        reader.append(line);
        step = reader.advance();
        most = std::max(most, reader.buffered());
    }
    EXPECT_EQ(step, Step::Fault);
    EXPECT_EQ(reader.fault().status, 431);
    // The line is appended before advance can check it, hence the allowance of one line above the
    // head limit.
    EXPECT_LE(most, HttpLimits{}.head + line.size());

    // A skipped body is dropped as it comes, whatever its length, and the next request
    // still reads.
    HttpRequestReader skipping;
    skipping.append(kHead + "Content-Length: 100000000\r\n\r\n");
    ASSERT_EQ(skipping.advance(), Step::Head);
    skipping.skip_body();
    std::string piece(1 << 20, 'x');
    for (int i = 0; i < 95; ++i) {
        skipping.append(piece);
        ASSERT_EQ(skipping.advance(), Step::NeedMore);
        // Were skipped bytes kept, the second piece would already break this bound.
        ASSERT_LE(skipping.buffered(), piece.size());
    }
    // 95 pieces of 1,048,576 bytes make 99,614,720, so 385,280 bytes of the body remain. The next
    // request follows in the same append, so the skip must stop exactly at the body's end.
    skipping.append(std::string(100000000 - 95 * piece.size(), 'x') + kHead +
                    "Content-Length: 2\r\n\r\nok");
    // A skipped body still ends in a Body step, and its empty result is taken before advancing to
    // the next head.
    ASSERT_EQ(skipping.advance(), Step::Body);
    EXPECT_EQ(skipping.take_body(), "");
    ASSERT_EQ(skipping.advance(), Step::Head);
    skipping.read_body();
    ASSERT_EQ(skipping.advance(), Step::Body);
    EXPECT_EQ(skipping.take_body(), "ok");
    EXPECT_TRUE(skipping.idle());
}

TEST(HttpRequestReader, ABodyTakesItsRoomAsItsBytesCome) {
    constexpr std::size_t kDeclared = 2'097'152;
    // The budget equals the declared length, so a doubling that ran past that length would find no
    // room and fail.
    MemoryBudget budget(kDeclared);
    BudgetShare share(&budget);
    HttpRequestReader reader;
    reader.append(kHead + fmt::format("Content-Length: {}\r\n\r\n", kDeclared));
    ASSERT_EQ(reader.advance(), Step::Head);
    reader.read_body(std::nullopt, &share);
    // What the head declares costs nothing until it comes, and then at most twice what
    // has come, never more than the declared length.
    EXPECT_EQ(share.held(), 0u);
    std::size_t arrived = 0;
    for (std::size_t piece : {100, 5'000, 60'000, 400'000, 1'000'000}) {
        reader.append(std::string(piece, ' '));
        arrived += piece;
        ASSERT_EQ(reader.advance(), Step::NeedMore);
        EXPECT_GE(share.held(), arrived);
        // The 16 KiB floor covers the small starts: after 100 bytes, twice the arrived amount
        // would be just 200. After 65,100 bytes the bound is 130,200.
        EXPECT_LE(share.held(), std::max<std::size_t>(2 * arrived, 16 * 1024)) << arrived;
    }
    // The loop has fed 1,465,100 bytes, so 632,052 complete the body. Twice the arrived amount
    // already exceeded the declared length, and the share must end at exactly that length.
    reader.append(std::string(kDeclared - arrived, ' '));
    ASSERT_EQ(reader.advance(), Step::Body);
    EXPECT_EQ(share.held(), kDeclared);
    EXPECT_EQ(reader.take_body().size(), kDeclared);

    // A growth the budget has no room for ends the request with 503, a fault of its body.
    share.release();
    MemoryBudget small(100 * 1024);
    BudgetShare small_share(&small);
    // The same reader goes on to a second request once the first body has been taken.
    reader.append(kHead + fmt::format("Content-Length: {}\r\n\r\n", kDeclared));
    ASSERT_EQ(reader.advance(), Step::Head);
    reader.read_body(std::nullopt, &small_share);
    // The first 65,536 bytes fit the budget of 102,400. The second such piece brings the body to
    // 131,072, which cannot fit, so the fault comes long before the declared length is reached.
    reader.append(std::string(64 * 1024, ' '));
    ASSERT_EQ(reader.advance(), Step::NeedMore);
    reader.append(std::string(64 * 1024, ' '));
    ASSERT_EQ(reader.advance(), Step::Fault);
    EXPECT_EQ(reader.fault().status, 503);
    EXPECT_TRUE(reader.fault().in_body);
    // The refused growth must not leave the share above the budget.
    EXPECT_LE(small_share.held(), small.capacity());
}

TEST(HttpRequestReader, ConnectionOptions) {
    struct Row {
        std::string head;
        bool keeps_alive;
        bool expects_continue;
    };
    // HTTP/1.1 keeps the connection unless told to close, and HTTP/1.0 closes it unless told to
    // keep it. When both options are listed, close wins. Option values match in any letter case,
    // and an Expect header on HTTP/1.0 is ignored.
    const std::vector<Row> rows = {
        {"GET / HTTP/1.1\r\n\r\n", true, false},
        {"GET / HTTP/1.1\r\nConnection: Close\r\n\r\n", false, false},
        {"GET / HTTP/1.1\r\nConnection: keep-alive, close\r\n\r\n", false, false},
        {"GET / HTTP/1.0\r\n\r\n", false, false},
        {"GET / HTTP/1.0\r\nConnection: Keep-Alive\r\n\r\n", true, false},
        {"POST / HTTP/1.1\r\nExpect: 100-Continue\r\n\r\n", true, true},
        {"POST / HTTP/1.0\r\nExpect: 100-continue\r\n\r\n", false, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.head);
        HttpRequestReader reader;
        reader.append(row.head);
        // The head can be examined as soon as this step is reached, before choosing what to do
        // with the body.
        ASSERT_EQ(reader.advance(), Step::Head);
        EXPECT_EQ(reader.head().keeps_alive(), row.keeps_alive);
        EXPECT_EQ(reader.head().expects_continue(), row.expects_continue);
    }
}

}  // namespace
}  // namespace dovrenik::mcp
