// The endpoint's HTTP answers before the JSON-RPC handler runs, over real connections.

#include <gtest/gtest.h>

#include "mcp_test_support.hpp"

namespace dovrenik::mcp::testing {
namespace {

// Requests are sent to a running server and the status, body and headers that come back are
// compared with tables. Most go through harness.post with a RequestOptions that differs from the
// defaults in what is being tested; where exact header lines or broken framing matter, the bytes
// are written by hand. The ping is the probe for admission: its JSON result shows that a request
// passed the HTTP checks, while a refusal shows which check stopped it.
constexpr const char* kPing = R"({"jsonrpc":"2.0","method":"ping","id":1})";

class HttpLayerTest : public ::testing::Test {
  protected:
    // GoogleTest builds a new fixture for every test, so each one has its own server and port, and
    // no connection carries over to the next.
    ServerHarness harness;
};

struct FailureRow {
    const char* what;
    // The defaults describe a request that is admitted, so a row sets only what should be refused.
    RequestOptions options;
    std::string body;
    int status;
    std::string body_prefix;  // empty: the body must be empty
};

TEST_F(HttpLayerTest, FailureTableAnswersInItsOrder) {
    // Starts from the defaults and applies one change, which keeps every other part of the request
    // valid.
    auto with = [](auto change) {
        RequestOptions options;
        change(options);
        return options;
    };
    // Some rows have two faults and so fix which check answers first. The later ones separate two
    // refusals: 400 for text that is not JSON, 422 for JSON that does not have the shape of a
    // request. In the queries, %FF is never valid UTF-8, and %C3 opens a two-byte character that
    // %28 does not complete.
    const std::vector<FailureRow> rows = {
        {"foreign host", with([](auto& o) { o.host = "evil.example:80"; }), kPing, 403,
         "Forbidden"},
        {"foreign origin",
         with([](auto& o) { o.extra_headers = {"Origin: http://localhost:3000"}; }), kPing, 403,
         "Forbidden"},
        {"foreign origin on another path", with([](auto& o) {
             // This path alone would give 404; the expected 403 shows that the origin is checked
             // before the path.
             o.target = "/x";
             o.extra_headers = {"Origin: https://evil.example"};
         }),
         kPing, 403, "Forbidden"},
        {"other path", with([](auto& o) { o.target = "/other"; }), kPing, 404, ""},
        {"trailing slash", with([](auto& o) { o.target = "/mcp/"; }), kPing, 404, ""},
        {"GET", with([](auto& o) { o.method = "GET"; }), "", 405, ""},
        {"PUT", with([](auto& o) { o.method = "PUT"; }), kPing, 405, ""},
        {"DELETE", with([](auto& o) { o.method = "DELETE"; }), "", 405, ""},
        {"query not text", with([](auto& o) { o.target = "/mcp?token=%FF"; }), kPing, 400,
         "Failed to deserialize query string: "},
        {"bad query wins over bad body", with([](auto& o) { o.target = "/mcp?a=%C3%28"; }), "{",
         400, "Failed to deserialize query string: "},
        {"no content type", with([](auto& o) { o.content_type.reset(); }), kPing, 415,
         "Expected request with `Content-Type: application/json`"},
        {"text content type", with([](auto& o) { o.content_type = "text/plain"; }), kPing, 415,
         "Expected request with `Content-Type: application/json`"},
        {"json-ish but not application", with([](auto& o) { o.content_type = "text/json"; }), kPing,
         415, "Expected request with `Content-Type: application/json`"},
        {"body over the limit",
         {},
         std::string(2'097'153, ' '),
         413,
         "Failed to buffer the request body: length limit exceeded"},
        {"not JSON", {}, "{\"jsonrpc\":", 400, "Failed to parse the request body as JSON: "},
        {"not JSON text", {}, "hello", 400, "Failed to parse the request body as JSON: "},
        {"missing method",
         {},
         R"({"jsonrpc":"2.0","id":1})",
         422,
         "Failed to deserialize the JSON body into the target type: missing field `method`"},
        {"method of another type",
         {},
         R"({"jsonrpc":"2.0","method":5})",
         422,
         "Failed to deserialize the JSON body into the target type: method: invalid type"},
        {"key twice",
         {},
         R"({"jsonrpc":"2.0","method":"ping","method":"ping"})",
         422,
         "Failed to deserialize the JSON body into the target type: duplicate field `method`"},
        {"batch array",
         {},
         std::string("[") + kPing + "]",
         422,
         "Failed to deserialize the JSON body into the target type: "},
        {"short array",
         {},
         R"(["2.0","ping",null])",
         422,
         "Failed to deserialize the JSON body into the target type: invalid length 3, expected "
         "struct JsonRpcRequest with 4 elements"},
        {"scalar body", {}, "5", 422, "Failed to deserialize the JSON body into the target type: "},
        // Only one whole byte-order mark at the very start is passed over.
        {"two byte-order marks",
         {},
         std::string("\xEF\xBB\xBF\xEF\xBB\xBF") + kPing,
         400,
         "Failed to parse the request body as JSON: "},
        {"a byte-order mark cut short",
         {},
         std::string("\xEF\xBB") + kPing,
         400,
         "Failed to parse the request body as JSON: "},
        {"a byte-order mark after a blank",
         {},
         std::string(" \xEF\xBB\xBF") + kPing,
         400,
         "Failed to parse the request body as JSON: "},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        auto reply = harness.post(row.body, row.options);
        EXPECT_EQ(reply.status, row.status);
        // An empty prefix would match any body, so the rows that expect none need an exact
        // comparison.
        if (row.body_prefix.empty()) {
            EXPECT_EQ(reply.body, "");
        } else {
            EXPECT_EQ(reply.body.rfind(row.body_prefix, 0), 0u) << reply.body;
            // Compared by its start, so a charset after the type is accepted; a missing header
            // becomes an empty string and fails.
            EXPECT_EQ(reply.header("content-type").value_or("").rfind("text/plain", 0), 0u);
        }
    }
}

TEST_F(HttpLayerTest, AdmittedRequestsPass) {
    struct Row {
        const char* what;
        RequestOptions options;
    };
    auto with = [](auto change) {
        RequestOptions options;
        change(options);
        return options;
    };
    // The last row differs from the refused %FF: "%zz" is no escape at all and stays plain text,
    // whereas %FF decodes to a byte that is not UTF-8.
    const std::vector<Row> rows = {
        {"loopback address", {}},
        {"localhost name",
         with([this](auto& o) { o.host = fmt::format("localhost:{}", harness.port()); })},
        {"json with parameters",
         with([](auto& o) { o.content_type = "application/json; charset=utf-8"; })},
        {"+json suffix", with([](auto& o) { o.content_type = "application/vnd.api+json"; })},
        {"page origin", with([](auto& o) { o.extra_headers = {"Origin: dovrenik://localhost"}; })},
        {"malformed escape kept as written", with([](auto& o) { o.target = "/mcp?x=%zz"; })},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        auto reply = harness.post(kPing, row.options);
        EXPECT_EQ(reply.status, 200);
        // The ping's own result, so the request reached the handler and was not merely answered
        // with a 200.
        EXPECT_EQ(reply.body, R"({"jsonrpc":"2.0","result":{},"id":1})");
        EXPECT_EQ(reply.header("content-type"), "application/json");
    }
    // Exactly at the limit is still read: 2 MiB with the token, 64 KiB without it (a
    // request without it can only be one of the small open methods). A body far beyond
    // the limit without the token is never read, and a client that writes it whole before
    // reading still gets the refusal.
    RequestOptions with_token;
    with_token.target = "/mcp?token=" + harness.the_token();
    RequestOptions wrong_token;
    // One character too many makes the token wrong, and such a request gets the small limit, as if
    // it had none.
    wrong_token.target = "/mcp?token=" + harness.the_token() + "x";
    struct Limit {
        std::size_t size;
        // A reference, so the options must be named objects that outlive the loop, as the three
        // declared around this struct are.
        const RequestOptions& options;
        int status;
    };
    const RequestOptions no_token;
    // Each limit is tried at its last allowed size and one byte beyond. The final entry has a size
    // that passes with the token and must fail without it.
    for (const Limit& limit : {Limit{2'097'152, with_token, 200}, Limit{2'097'153, with_token, 413},
                               Limit{65'536, no_token, 200}, Limit{65'537, no_token, 413},
                               Limit{65'537, wrong_token, 413}, Limit{2'097'152, no_token, 413}}) {
        SCOPED_TRACE(limit.size);
        std::string padded = std::string(kPing);
        // Blanks after a JSON value are allowed, so the body stays a valid ping at any size: 40
        // bytes of JSON and 65,496 blanks make 65,536.
        padded.append(limit.size - padded.size(), ' ');
        auto reply = harness.post(padded, limit.options);
        EXPECT_EQ(reply.status, limit.status);
        if (limit.status == 413) {
            EXPECT_EQ(reply.body, "Failed to buffer the request body: length limit exceeded");
        }
    }
}

TEST_F(HttpLayerTest, HostAndOriginRules) {
    struct Row {
        const char* what;
        const char* version;
        std::string target;
        // Sent exactly as listed, so a row can leave Host out or give it twice.
        std::vector<std::string> headers;  // Host and Origin lines
        int status;
    };
    const std::string port = std::to_string(harness.port());
    const std::vector<Row> rows = {
        {"loopback without port", "1.1", "/mcp", {"Host: 127.0.0.1"}, 200},
        {"localhost without port", "1.1", "/mcp", {"Host: localhost"}, 200},
        {"localhost in capitals", "1.1", "/mcp", {"Host: LocalHost:" + port}, 200},
        {"a forwarded port", "1.1", "/mcp", {"Host: 127.0.0.1:8080"}, 200},
        {"another loopback address", "1.1", "/mcp", {"Host: 127.5.6.7:1"}, 200},
        {"IPv6 loopback", "1.1", "/mcp", {"Host: [::1]:" + port}, 200},
        {"IPv6 loopback without port", "1.1", "/mcp", {"Host: [::1]"}, 200},
        {"empty port", "1.1", "/mcp", {"Host: localhost:"}, 200},
        {"HTTP/1.0 without Host", "1.0", "/mcp", {}, 200},
        {"absolute form", "1.1", "http://127.0.0.1:" + port + "/mcp", {"Host: 127.0.0.1"}, 200},
        {"absolute form names the host, not the Host header",
         "1.1",
         "http://localhost:" + port + "/mcp",
         {"Host: evil.example"},
         200},
        {"allowed origin", "1.1", "/mcp", {"Host: localhost", "Origin: http://localhost"}, 200},

        {"HTTP/1.1 without Host", "1.1", "/mcp", {}, 400},
        {"two Host headers", "1.1", "/mcp", {"Host: 127.0.0.1", "Host: 127.0.0.1"}, 400},
        {"two Host headers in HTTP/1.0",
         "1.0",
         "/mcp",
         {"Host: localhost", "Host: localhost"},
         400},

        {"foreign name", "1.1", "/mcp", {"Host: evil.example"}, 403},
        {"foreign name in HTTP/1.0", "1.0", "/mcp", {"Host: evil.example:" + port}, 403},
        {"loopback as a prefix of a name", "1.1", "/mcp", {"Host: 127.0.0.1.evil.example"}, 403},
        {"localhost as a prefix of a name", "1.1", "/mcp", {"Host: localhost.evil.example:1"}, 403},
        {"private address", "1.1", "/mcp", {"Host: 10.0.0.1:" + port}, 403},
        {"any address", "1.1", "/mcp", {"Host: 0.0.0.0:" + port}, 403},
        {"another IPv6 address", "1.1", "/mcp", {"Host: [::2]:" + port}, 403},
        {"unclosed IPv6 literal", "1.1", "/mcp", {"Host: [::1"}, 403},
        {"port not a number", "1.1", "/mcp", {"Host: 127.0.0.1:http"}, 403},
        {"empty Host", "1.1", "/mcp", {"Host:"}, 403},
        {"absolute form with a foreign authority",
         "1.1",
         "http://evil.example/mcp",
         {"Host: 127.0.0.1"},
         403},
        {"foreign origin", "1.1", "/mcp", {"Host: 127.0.0.1", "Origin: https://evil.example"}, 403},
        {"origin null", "1.1", "/mcp", {"Host: 127.0.0.1", "Origin: null"}, 403},
        {"one foreign origin of two",
         "1.1",
         "/mcp",
         {"Host: 127.0.0.1", "Origin: http://localhost", "Origin: http://localhost:3000"},
         403},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // Written by hand because these rows need their own HTTP version, the absolute form of the
        // target, and no header added unasked.
        std::string request = fmt::format("POST {} HTTP/{}\r\n", row.target, row.version);
        for (const auto& header : row.headers) request += header + "\r\n";
        // Asking for a close lets the exchange end with the answer.
        request += fmt::format(
            "Content-Type: application/json\r\nContent-Length: {}\r\nConnection: close\r\n\r\n{}",
            std::strlen(kPing), kPing);
        auto reply = raw_exchange(harness.port(), request);
        EXPECT_EQ(reply.status, row.status) << reply.body;
        if (row.status == 200) {
            EXPECT_EQ(reply.body, R"({"jsonrpc":"2.0","result":{},"id":1})");
        }
        // The body is the same for a foreign host and a foreign origin, so it does not tell the
        // client which of them failed.
        if (row.status == 403) {
            EXPECT_EQ(reply.body, "Forbidden");
        }
    }
}

TEST_F(HttpLayerTest, BrokenChunkedBodyIsUnreadable) {
    // A chunk size is written in hexadecimal, so "zz" gives no length and the body cannot be read
    // any further.
    std::string request = fmt::format(
        "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1:{}\r\nContent-Type: application/json\r\n"
        "Transfer-Encoding: chunked\r\nConnection: close\r\n\r\nzz\r\nabc\r\n0\r\n\r\n",
        harness.port());
    auto reply = raw_exchange(harness.port(), request);
    EXPECT_EQ(reply.status, 400);
    EXPECT_EQ(reply.body.rfind("Failed to buffer the request body: ", 0), 0u) << reply.body;
}

TEST_F(HttpLayerTest, ChunkedBodyOverTheLimitIsRefused) {
    // One mebibyte, which the size line writes as 100000 in hexadecimal. Three of them make
    // 3,145,728 bytes, beyond the limit with or without the token.
    std::string chunk(1 << 20, ' ');
    // There is no Content-Length, so the head does not give the size away and the limit has to be
    // applied while the chunks are read.
    std::string request = fmt::format(
        "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1:{}\r\nContent-Type: application/json\r\n"
        "Transfer-Encoding: chunked\r\nConnection: close\r\n\r\n",
        harness.port());
    for (int i = 0; i < 3; ++i) request += fmt::format("{:x}\r\n{}\r\n", chunk.size(), chunk);
    // The closing chunk makes the body well formed, which leaves its size as the only reason to
    // refuse it.
    request += "0\r\n\r\n";
    auto reply = raw_exchange(harness.port(), request);
    EXPECT_EQ(reply.status, 413);
    EXPECT_EQ(reply.body, "Failed to buffer the request body: length limit exceeded");
}

TEST_F(HttpLayerTest, CorsAnswers) {
    RequestOptions preflight;
    preflight.method = "OPTIONS";
    // A preflight has no body, so it names no content type; it must pass although a POST without
    // one is answered 415.
    preflight.content_type.reset();
    // The requested method is what makes an OPTIONS request a preflight. Browsers send one before
    // a cross-origin POST of JSON, and go on only if the answer allows it.
    preflight.extra_headers = {"Origin: http://127.0.0.1", "Access-Control-Request-Method: POST"};
    auto reply = harness.post("", preflight);
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.header("access-control-allow-origin"), "http://127.0.0.1");
    EXPECT_EQ(reply.header("access-control-allow-methods"), "POST");
    EXPECT_EQ(reply.header("access-control-allow-headers"), "*");
    EXPECT_EQ(reply.body, "");

    for (const char* origin : {"http://localhost", "http://127.0.0.1", "dovrenik://localhost"}) {
        SCOPED_TRACE(origin);
        RequestOptions options;
        options.extra_headers = {fmt::format("Origin: {}", origin)};
        reply = harness.post(kPing, options);
        EXPECT_EQ(reply.status, 200);
        // The header repeats the caller's own origin, not a wildcard or a fixed entry of the list.
        EXPECT_EQ(reply.header("access-control-allow-origin"), origin);
        // Refusals of the route carry it too, so a page can read them.
        reply = harness.post("nope", options);
        // The word "nope" is not JSON, so this refusal comes after the origin was accepted.
        EXPECT_EQ(reply.status, 400);
        EXPECT_EQ(reply.header("access-control-allow-origin"), origin);
    }

    // Without an Origin (clients outside a browser) there is no CORS header and no refusal.
    reply = harness.post(kPing);
    EXPECT_EQ(reply.status, 200);
    // No value at all, as opposed to an empty one.
    EXPECT_FALSE(reply.header("access-control-allow-origin"));

    // A near miss of an allowed origin is refused outright and named nowhere.
    RequestOptions near_miss;
    near_miss.extra_headers = {"Origin: http://localhost:3000"};
    reply = harness.post(kPing, near_miss);
    EXPECT_EQ(reply.status, 403);
    // Without the header a browser does not let the page read the answer.
    EXPECT_FALSE(reply.header("access-control-allow-origin"));
}

TEST_F(HttpLayerTest, KeepAliveConnectionStaysInStepAfterEarlyAnswers) {
    // Two requests on one connection: the first is refused before its body is read, the
    // second must still be answered as itself.
    std::string first = fmt::format(
        "POST /elsewhere HTTP/1.1\r\nHost: 127.0.0.1:{}\r\nContent-Type: application/json\r\n"
        "Content-Length: {}\r\n\r\n{}",
        harness.port(), std::strlen(kPing), kPing);
    // The first request leaves the connection open, as HTTP/1.1 does by default. This one asks for
    // a close, so the last read ends after its answer.
    std::string second = build_request(harness.port(), kPing, {});
    ClientSocket client(harness.port());
    ASSERT_TRUE(client.connected());
    ASSERT_TRUE(client.send_all(first));
    // Reads only to the end of the head, since the connection stays open; the 404 has no body that
    // could be left over.
    EXPECT_EQ(client.read_until("\r\n\r\n").rfind("HTTP/1.1 404", 0), 0u);
    ASSERT_TRUE(client.send_all(second));
    std::string answer = client.read_to_end();
    // The answer must begin with the 200. If the 40 body bytes of the first request were still in
    // the stream, the server would take them for the start of the next request and refuse it.
    EXPECT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << answer;
    EXPECT_NE(answer.find(R"({"jsonrpc":"2.0","result":{},"id":1})"), std::string::npos);
}

}  // namespace
}  // namespace dovrenik::mcp::testing
