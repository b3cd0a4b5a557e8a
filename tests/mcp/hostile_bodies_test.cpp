// Bodies built to break the JSON side of the endpoint, sent to the running server: none
// may crash it, and each is answered as the HTTP layer answers a body that is not JSON.

#include <gtest/gtest.h>

#include "mcp/http_gate.hpp"
#include "mcp_test_support.hpp"

namespace dovrenik::mcp::testing {
namespace {

std::string nested_arrays(std::size_t depth) {
    return std::string(depth, '[') + std::string(depth, ']');
}

std::string nested_objects(std::size_t depth) {
    std::string text;
    for (std::size_t i = 0; i < depth; ++i) text += R"({"a":)";
    text += "1";
    text += std::string(depth, '}');
    return text;
}

TEST(HostileBodies, DeepNestingIsRefusedBeforeParsing) {
    ServerHarness harness;
    const std::string token_target = "/mcp?token=" + harness.the_token();
    // With the token: a body without it is refused beyond 64 KiB before anything reads it.
    struct Row {
        const char* what;
        std::string body;
    };
    const std::vector<Row> rows = {
        {"id 65,000 deep",
         R"({"jsonrpc":"2.0","method":"ping","id":)" + nested_arrays(65'000) + "}"},
        {"params 130,000 deep", R"({"jsonrpc":"2.0","method":"tools/list","id":1,"params":)" +
                                    nested_objects(130'000) + "}"},
        {"tool arguments deep",
         R"({"jsonrpc":"2.0","method":"tools/call","id":1,"params":{"name":"get_status","arguments":)" +
             nested_arrays(100'000) + "}}"},
        {"array form, id deep", R"(["2.0","ping",null,)" + nested_arrays(65'000) + "]"},
        {"one level beyond the limit",
         R"({"jsonrpc":"2.0","method":"ping","id":)" + nested_arrays(128) + "}"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        ASSERT_LT(row.body.size(), kBodyLimitBytes);
        RequestOptions options;
        options.target = token_target;
        auto reply = harness.post(row.body, options);
        EXPECT_EQ(reply.status, 400);
        EXPECT_EQ(reply.body.rfind("Failed to parse the request body as JSON: ", 0), 0u)
            << reply.body.substr(0, 200);
        EXPECT_NE(reply.body.find("128"), std::string::npos) << reply.body.substr(0, 200);
    }
    // Brackets inside strings are text, not nesting; and the limit itself is allowed.
    std::string in_string =
        R"({"jsonrpc":"2.0","method":"ping","id":")" + std::string(10'000, '[') + R"("})";
    EXPECT_EQ(harness.post(in_string).status, 200);
    std::string at_limit = nested_arrays(127);
    auto reply = harness.post(R"({"jsonrpc":"2.0","method":"ping","id":)" + at_limit + "}");
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, R"({"jsonrpc":"2.0","result":{},"id":)" + at_limit + "}");
    // The server is still there.
    EXPECT_EQ(harness.post(R"({"jsonrpc":"2.0","method":"ping","id":1})").status, 200);
}

TEST(HostileBodies, ANulByteIsNotTheEndOfTheBody) {
    ServerHarness harness;
    const std::string valid = R"({"jsonrpc":"2.0","method":"ping","id":1})";
    for (const std::string& body :
         {valid + std::string("\0garbage", 8), std::string("\0", 1) + valid,
          R"({"jsonrpc":"2.0","method":"p)" + std::string("\0", 1) + R"(ing","id":1})"}) {
        auto reply = harness.post(body);
        EXPECT_EQ(reply.status, 400);
        EXPECT_EQ(reply.body.rfind("Failed to parse the request body as JSON: NUL byte", 0), 0u)
            << reply.body;
    }
}

}  // namespace
}  // namespace dovrenik::mcp::testing
