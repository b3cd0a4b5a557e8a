// JSON-RPC reading, the five methods, admission by token or rate limit, and the exact
// answer texts.

#include <gtest/gtest.h>

#include "mcp/protocol.hpp"
#include "mcp/rate_limiter.hpp"
#include "mcp/tools.hpp"
#include "mcp_test_support.hpp"

namespace dovrenik::mcp::testing {
namespace {

TEST(JsonRpcReading, ObjectAndArrayForms) {
    // The unknown key `foo` is passed over even when repeated, and the version text is handed on
    // as it stands: "1.0" is no fault at this stage.
    auto read = read_json_rpc_request(
        R"({"jsonrpc":"1.0","method":"m","params":{"a":1},"id":"abc","foo":1,"foo":2})");
    ASSERT_TRUE(std::holds_alternative<JsonRpcRequest>(read));
    const auto& request = std::get<JsonRpcRequest>(read);
    EXPECT_EQ(request.jsonrpc, "1.0");
    EXPECT_EQ(request.method, "m");
    EXPECT_EQ(request.params, nlohmann::json({{"a", 1}}));
    // The id is kept as JSON text rather than as a value, so a string id still has its quotes.
    EXPECT_EQ(request.id, "\"abc\"");

    // An explicit null reads the same as a missing member: both optionals stay empty.
    auto nulls = std::get<JsonRpcRequest>(
        read_json_rpc_request(R"({"jsonrpc":"2.0","method":"m","params":null,"id":null})"));
    EXPECT_FALSE(nulls.params);
    EXPECT_FALSE(nulls.id);

    // In the array form the position gives the meaning: version, method, params, id.
    auto array = std::get<JsonRpcRequest>(read_json_rpc_request(R"(["2.0","ping",null,7])"));
    EXPECT_EQ(array.method, "ping");
    EXPECT_FALSE(array.params);
    EXPECT_EQ(array.id, "7");
}

TEST(JsonRpcReading, RefusalsNameTheFault) {
    struct Row {
        // This is a std::string because the last row carries a NUL byte: the object takes 30
        // bytes, the NUL is byte 31, and the seven letters after it bring the length to 38.
        std::string body;
        RequestFault fault;
        // An empty text is found in every description, so rows with "" check the fault alone.
        const char* description_part;
    };
    const Row rows[] = {
        {"", RequestFault::NotJson, ""},
        {"{", RequestFault::NotJson, ""},
        {"\"\xFF\"", RequestFault::NotJson, ""},
        {R"({"method":"m"})", RequestFault::NotRequest, "missing field `jsonrpc`"},
        {R"({"jsonrpc":2,"method":"m"})", RequestFault::NotRequest,
         "jsonrpc: invalid type: integer `2`"},
        {R"({"jsonrpc":"2.0","method":"m","id":1,"id":2})", RequestFault::NotRequest,
         "duplicate field `id`"},
        {R"({"jsonrpc":"2.0","method":"m","params":{"id":1,"id":2}})", RequestFault::NotRequest,
         ""},
        {R"(["2.0","m",null,1,5])", RequestFault::NotRequest, "invalid length 5"},
        {R"([{"jsonrpc":"2.0","method":"m"}])", RequestFault::NotRequest, "invalid type: map"},
        {"null", RequestFault::NotRequest, "invalid type: null"},
        // The parser alone would stop at the NUL byte and take what came before.
        {std::string("{\"jsonrpc\":\"2.0\",\"method\":\"m\"}\0garbage", 38), RequestFault::NotJson,
         "NUL byte at line 1 column 31"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.body);
        auto read = read_json_rpc_request(row.body);
        // The duplicate check covers the request's own keys only. This row is recognised by its
        // text and leaves the loop before the checks for a refusal.
        if (row.body.find(R"("params":{"id":1,"id":2})") != std::string_view::npos) {
            // A repeated key inside params is not the request's own key.
            EXPECT_TRUE(std::holds_alternative<JsonRpcRequest>(read));
            continue;
        }
        // std::get throws on the wrong alternative, so the kind of result is asserted first.
        ASSERT_TRUE(std::holds_alternative<RequestReadError>(read));
        const auto& error = std::get<RequestReadError>(read);
        EXPECT_EQ(error.fault, row.fault);
        EXPECT_NE(error.description.find(row.description_part), std::string::npos)
            << error.description;
    }
}

TEST(JsonRpcReading, ParamsComeOutAsTheParserReadsThemWhateverTheirShape) {
    // The texts cover escapes with a surrogate pair, empty and nested containers, the largest
    // unsigned 64-bit integer, and params that are a bare string or number.
    const std::vector<std::string> params_texts = {
        R"({"name":"create_script","arguments":{"name":"a","content":"L1\nL2 \u00e9\ud83d\ude00"}})",
        R"([[],[[]],{},{"a":[1,-2,3.5e10,18446744073709551615,true,false,null]},"x"])",
        R"({"a":{"b":{"c":[{"d":[]},{"e":{}}]}},"z":"last","a2":1})",
        R"({"k":1,"k":2})",  // a repeated key inside params: the last one counts
        R"("just text")",
        "12",
    };
    for (const auto& text : params_texts) {
        SCOPED_TRACE(text);
        // The same text is read in both request forms. In the object it is the last member, while
        // in the array the id follows it, so the reader has to find the exact end of the params in
        // each.
        for (const std::string& body :
             {R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":)" + text + "}",
              R"(["2.0","tools/call",)" + text + ",1]"}) {
            auto read = read_json_rpc_request(body);
            ASSERT_TRUE(std::holds_alternative<JsonRpcRequest>(read)) << body;
            // The library's own parse of the bare text is the yardstick, so the request reader may
            // not differ from it in values or nesting.
            EXPECT_EQ(std::get<JsonRpcRequest>(read).params, nlohmann::json::parse(text));
        }
    }
}

TEST(JsonRpcReading, ParamsAreBuiltOnlyAsDeepAsAskedAndArraysKeptEmpty) {
    struct Row {
        const char* params;
        const char* kept;  // with two levels of objects
    };
    // The params object is level one and an object directly inside it is level two. An object one
    // level deeper comes out as {}, and an array comes out as [] at any level, while plain values
    // stay. So in the second row `a` loses its `b` and `c` loses its numbers, but `d` is still
    // null. When a key is repeated the later object replaces the earlier one whole; the two are
    // not merged.
    const Row rows[] = {
        {R"({"name":"run_macro","arguments":{"name_or_id":"m","speed":2.5,"loop_count":3}})",
         R"({"name":"run_macro","arguments":{"name_or_id":"m","speed":2.5,"loop_count":3}})"},
        {R"({"name":"x","arguments":{"a":{"b":1},"c":[1,2],"d":null},"other":{"e":[{}]}})",
         R"({"name":"x","arguments":{"a":{},"c":[],"d":null},"other":{"e":[]}})"},
        {R"({"name":["x"],"arguments":[{"name_or_id":"m"}]})", R"({"name":[],"arguments":[]})"},
        {R"([{},{"a":1},[[]]])", "[]"},
        {R"({"k":{"a":1},"k":{"b":2}})", R"({"k":{"b":2}})"},
        {R"("text")", R"("text")"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.params);
        RequestReadOptions shallow;
        shallow.params_object_levels = 2;
        // The id comes after the params in both forms, so the reader must also get past the parts
        // it leaves out.
        for (const std::string& body :
             {std::string(R"({"jsonrpc":"2.0","params":)") + row.params +
                  R"(,"method":"tools/call","id":{"b":1,"a":[2]}})",
              std::string(R"(["2.0","tools/call",)") + row.params + R"(,{"b":1,"a":[2]}])"}) {
            auto read = read_json_rpc_request(body, shallow);
            ASSERT_TRUE(std::holds_alternative<JsonRpcRequest>(read)) << body;
            const auto& request = std::get<JsonRpcRequest>(read);
            EXPECT_EQ(request.params, nlohmann::json::parse(row.kept));
            // The limit is for the params alone: the id keeps its inner array. Its members also
            // stay in the order sent, where a json object of the library would sort `a` before
            // `b`.
            EXPECT_EQ(request.id, R"({"b":1,"a":[2]})");
        }
    }

    // What is left out costs nothing: 200,000 objects in an array need no room at all.
    std::string many_objects = "[";
    for (int i = 0; i < 200000; ++i) many_objects += i ? ",{}" : "{}";
    many_objects += "]";
    // One mebibyte is about 5 bytes for each of the 200,000 objects, while a json value commonly
    // takes 16. The read can therefore succeed only if the elements left out are not charged.
    MemoryBudget small(1 << 20);
    BudgetShare share(&small);
    RequestReadOptions shallow;
    shallow.params_object_levels = 2;
    shallow.budget = &share;
    auto read = read_json_rpc_request(
        R"({"jsonrpc":"2.0","method":"tools/call","id":1,"params":{"name":"x","arguments":)" +
            many_objects + "}}",
        shallow);
    ASSERT_TRUE(std::holds_alternative<JsonRpcRequest>(read));
    // The array itself is still there, but empty, so a tool can tell that `arguments` was an array
    // and not an object.
    EXPECT_EQ(std::get<JsonRpcRequest>(read).params,
              nlohmann::json::parse(R"({"name":"x","arguments":[]})"));
}

TEST(JsonRpcReading, UnkeptParamsAndTheBudgetOfTheTree) {
    std::string many_objects = "[";
    for (int i = 0; i < 20000; ++i) many_objects += i ? ",{}" : "{}";
    many_objects += "]";
    // The id stands behind the large params, so even a reader that skips them must walk through to
    // their end to find it.
    const std::string body =
        R"({"jsonrpc":"2.0","method":"ping","params":)" + many_objects + R"(,"id":[1, 2]})";

    // Without the token the params are never read, so no tree is built for them.
    MemoryBudget none(0);
    // A budget of zero bytes would refuse the first byte asked for, so a successful read shows
    // that nothing was charged.
    BudgetShare no_room(&none);
    RequestReadOptions unkept;
    unkept.keep_params = false;
    unkept.budget = &no_room;
    auto read = read_json_rpc_request(body, unkept);
    ASSERT_TRUE(std::holds_alternative<JsonRpcRequest>(read));
    EXPECT_EQ(std::get<JsonRpcRequest>(read).method, "ping");
    EXPECT_FALSE(std::get<JsonRpcRequest>(read).params);
    // The id is kept although the params are not; only the blank between its tokens is dropped.
    EXPECT_EQ(std::get<JsonRpcRequest>(read).id, "[1,2]");
    EXPECT_EQ(none.in_use(), 0u);

    // A tree the budget cannot hold is refused as such, and what it took is given back.
    MemoryBudget small(256 * 1024);
    {
        // 256 KiB is about 13 bytes for each of the 20,000 objects, too little for the tree. The
        // share lives only in this block, so the total read afterwards shows whether everything
        // taken before the refusal came back.
        BudgetShare share(&small);
        RequestReadOptions kept;
        kept.budget = &share;
        auto refused = read_json_rpc_request(body, kept);
        ASSERT_TRUE(std::holds_alternative<RequestReadError>(refused));
        // This fault is distinct from NotJson and NotRequest: the text is a valid request, there
        // is just no room for it.
        EXPECT_EQ(std::get<RequestReadError>(refused).fault, RequestFault::OverBudget);
    }
    EXPECT_EQ(small.in_use(), 0u);
    MemoryBudget enough(64 << 20);
    BudgetShare share(&enough);
    RequestReadOptions kept;
    kept.budget = &share;
    auto served = read_json_rpc_request(body, kept);
    ASSERT_TRUE(std::holds_alternative<JsonRpcRequest>(served));
    EXPECT_EQ(std::get<JsonRpcRequest>(served).params->size(), 20000u);
    // The share is still alive, so the finished tree is still charged. 16 bytes for each element,
    // 320,000 in all, is a lower bound and not the exact cost.
    EXPECT_GT(enough.in_use(), 20000u * 16);

    // A small tree, held for as long as its tool call waits, holds what it costs, not
    // room taken ahead while it was parsed.
    BudgetShare small_tree(&enough);
    RequestReadOptions waiting;
    waiting.budget = &small_tree;
    auto wait = read_json_rpc_request(
        R"({"jsonrpc":"2.0","method":"tools/call","id":1,"params":{"name":"wait_for_completion","arguments":{"timeout_ms":300000}}})",
        waiting);
    ASSERT_TRUE(std::holds_alternative<JsonRpcRequest>(wait));
    // Both bounds matter: zero would mean the tree was never charged, and 1024 or more would mean
    // that room reserved during parsing was kept.
    EXPECT_GT(small_tree.held(), 0u);
    EXPECT_LT(small_tree.held(), 1024u);
}

// A new fixture is built for each TEST_F, so each test starts with a ServerHarness of its own.
class DispatchTest : public ::testing::Test {
  protected:
    ServerHarness harness;

    HttpReply post_with_token(const std::string& body, bool token = true) {
        RequestOptions options;
        // Without the token the target is left at its default, so the request carries no token
        // parameter at all.
        if (token) options.target = "/mcp?token=" + harness.the_token();
        return harness.post(body, options);
    }
};

TEST_F(DispatchTest, ExactAnswers) {
    struct Row {
        const char* body;
        bool token;
        const char* answer;
    };
    // The token is checked before the method name: `foo` is an unknown method with the token but
    // an authentication error without it. `initialize` answers with 2024-11-05 whatever version
    // was asked for. A request without an id is still answered, with a null id. A tool name that
    // is not a string, or params that are an array, count as a missing name, while an empty string
    // is a name that matches no tool.
    const Row rows[] = {
        {R"({"jsonrpc":"2.0","method":"ping","id":1})", false,
         R"({"jsonrpc":"2.0","result":{},"id":1})"},
        {R"({"jsonrpc":"2.0","method":"initialize","id":1,"params":{"protocolVersion":"2099-01-01"}})",
         false,
         R"({"jsonrpc":"2.0","result":{"capabilities":{"tools":{}},"protocolVersion":"2024-11-05","serverInfo":{"name":"dovrenik","version":"0.5.0"}},"id":1})"},
        {R"({"jsonrpc":"2.0","method":"notifications/initialized"})", false,
         R"({"jsonrpc":"2.0","result":{},"id":null})"},
        {R"({"jsonrpc":"2.0","method":"tools/list","id":3})", false,
         R"({"jsonrpc":"2.0","error":{"code":-32001,"message":"認証エラー: URLに ?token=<token> パラメータが必要です。dovrenikの設定画面でトークンを確認してください。"},"id":3})"},
        {R"({"jsonrpc":"2.0","method":"foo","id":1})", true,
         R"({"jsonrpc":"2.0","error":{"code":-32000,"message":"Unknown method: foo"},"id":1})"},
        {R"({"jsonrpc":"2.0","method":"foo","id":1})", false,
         R"({"jsonrpc":"2.0","error":{"code":-32001,"message":"認証エラー: URLに ?token=<token> パラメータが必要です。dovrenikの設定画面でトークンを確認してください。"},"id":1})"},
        {R"({"jsonrpc":"2.0","method":"tools/call","id":1})", true,
         R"({"jsonrpc":"2.0","error":{"code":-32000,"message":"params is required"},"id":1})"},
        {R"({"jsonrpc":"2.0","method":"tools/call","params":null,"id":1})", true,
         R"({"jsonrpc":"2.0","error":{"code":-32000,"message":"params is required"},"id":1})"},
        {R"({"jsonrpc":"2.0","method":"tools/call","params":{"name":5},"id":1})", true,
         R"({"jsonrpc":"2.0","error":{"code":-32000,"message":"tool name is required"},"id":1})"},
        {R"({"jsonrpc":"2.0","method":"tools/call","params":[1],"id":1})", true,
         R"({"jsonrpc":"2.0","error":{"code":-32000,"message":"tool name is required"},"id":1})"},
        {R"({"jsonrpc":"2.0","method":"tools/call","params":{"name":"nope"},"id":1})", true,
         R"({"jsonrpc":"2.0","error":{"code":-32000,"message":"Unknown tool: nope"},"id":1})"},
        {R"({"jsonrpc":"2.0","method":"tools/call","params":{"name":""},"id":1})", true,
         R"({"jsonrpc":"2.0","error":{"code":-32000,"message":"Unknown tool: "},"id":1})"},
        {R"({"jsonrpc":"2.0","method":"ping","id":{"b":1,"a":[true]}})", false,
         R"({"jsonrpc":"2.0","result":{},"id":{"b":1,"a":[true]}})"},
        // The id's text comes back as sent: no rounding through a double, no reordering,
        // the blanks between tokens dropped, escapes kept.
        {R"({"jsonrpc":"2.0","method":"ping","id":123456789012345678901234567890})", false,
         R"({"jsonrpc":"2.0","result":{},"id":123456789012345678901234567890})"},
        {R"({"jsonrpc":"2.0","method":"ping","id" : 1.50E+2 })", false,
         R"({"jsonrpc":"2.0","result":{},"id":1.50E+2})"},
        {R"({"id":-0,"jsonrpc":"2.0","method":"ping"})", false,
         R"({"jsonrpc":"2.0","result":{},"id":-0})"},
        {R"({"jsonrpc":"2.0","method":"ping","id":{ "a b" : [ 1 , "xA y" ] }})", false,
         R"({"jsonrpc":"2.0","result":{},"id":{"a b":[1,"xA y"]}})"},
        {R"({"jsonrpc":"2.0","method":"ping","params":{"id":2},"id":"k"})", false,
         R"({"jsonrpc":"2.0","result":{},"id":"k"})"},
        {R"([ "2.0" , "ping" , [ 1 ] , 98765432109876543210.5 ])", false,
         R"({"jsonrpc":"2.0","result":{},"id":98765432109876543210.5})"},
        {R"({"jsonrpc":"2.0","method":"ping","id":"abc"})", false,
         R"({"jsonrpc":"2.0","result":{},"id":"abc"})"},
        {R"({"jsonrpc":"2.0","method":"ping","id":null})", false,
         R"({"jsonrpc":"2.0","result":{},"id":null})"},
        {R"({"jsonrpc":"1.0","method":"ping","id":false})", false,
         R"({"jsonrpc":"2.0","result":{},"id":false})"},
        {R"(["2.0","ping",null,9])", false, R"({"jsonrpc":"2.0","result":{},"id":9})"},
        // A byte-order mark before the text is passed over: the id is still read as sent.
        {"\xEF\xBB\xBF{\"jsonrpc\":\"2.0\",\"method\":\"ping\",\"id\":\"abc\"}", false,
         R"({"jsonrpc":"2.0","result":{},"id":"abc"})"},
        {"\xEF\xBB\xBF[\"2.0\",\"foo\",null,{\"a\":1}]", true,
         R"({"jsonrpc":"2.0","error":{"code":-32000,"message":"Unknown method: foo"},"id":{"a":1}})"},
    };
    // Each row is one request, so the open methods among them stay well below the 100 allowed in a
    // window.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.body);
        auto reply = post_with_token(row.body, row.token);
        // An error of the protocol travels in the body, so the HTTP status is 200 for refused
        // requests too.
        EXPECT_EQ(reply.status, 200);
        // The whole text is compared, so the order of the members and the absence of blanks are
        // part of what is tested.
        EXPECT_EQ(reply.body, row.answer);
    }
}

TEST_F(DispatchTest, ListsToolsOnlyWithTheToken) {
    auto reply = post_with_token(R"({"jsonrpc":"2.0","method":"tools/list","id":2})");
    auto answer = reply.json();
    // Adding or removing a tool means changing this count.
    ASSERT_EQ(answer["result"]["tools"].size(), 18u);
    EXPECT_EQ(answer["id"], 2);
    // The answer written once serves every request: each still carries its own id as
    // sent, after the same descriptors a fresh serialisation gives.
    const std::string descriptors = dump_compact(nlohmann::json{{"tools", list_tools()}});
    struct Row {
        // The text brings its own leading comma, so an empty one gives a request with no id
        // member. That is answered with null, just like an explicit null.
        const char* id_member;
        const char* id_answered;
    };
    const Row rows[] = {
        {R"(,"id":2)", "2"},
        {R"(,"id":"x\"y")", R"("x\"y")"},
        {R"(,"id":123456789012345678901234567890)", "123456789012345678901234567890"},
        {R"(,"id":{ "b" : [1] })", R"({"b":[1]})"},
        {R"(,"id":null)", "null"},
        {"", "null"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id_member);
        // Each request is sent twice, so that an answer made from reused text must come out the
        // same again and show no trace of the id answered before it.
        for (int call = 0; call < 2; ++call) {
            EXPECT_EQ(post_with_token(std::string(R"({"jsonrpc":"2.0","method":"tools/list")") +
                                      row.id_member + "}")
                          .body,
                      R"({"jsonrpc":"2.0","result":)" + descriptors + R"(,"id":)" +
                          row.id_answered + "}");
        }
    }
    // The arguments default to an empty object: list_macros works without them.
    auto call = post_with_token(
        R"({"jsonrpc":"2.0","method":"tools/call","params":{"name":"list_macros"},"id":1})");
    // No macro has been saved in this test, so the tool gives its text for an empty list, as an
    // ordinary result and not as an error.
    EXPECT_EQ(
        call.body,
        R"({"jsonrpc":"2.0","result":{"content":[{"text":"マクロがありません","type":"text"}]},"id":1})");
}

TEST_F(DispatchTest, TokenRules) {
    const std::string& token = harness.the_token();
    // The rows below depend on this length: the cut at 35 drops exactly the last character.
    ASSERT_EQ(token.size(), 36u);
    struct Row {
        std::string query;
        bool admitted;
    };
    // The token must match in full: neither 35 of its characters nor the whole of it with one more
    // is accepted. Other parameters in the query do no harm.
    const std::vector<Row> rows = {
        {"?token=" + token, true},
        {"?token=" + token.substr(0, 35), false},
        {"?token=" + token + "0", false},
        {"?token=", false},
        {"", false},
        {"?token=wrong&token=" + token, true},  // the last one counts
        {"?token=" + token + "&token=wrong", false},
        {"?other=1&token=" + token, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.query);
        RequestOptions options;
        options.target = "/mcp" + row.query;
        // tools/list is used because it needs the token; ping would be answered whatever the query
        // held.
        auto answer =
            harness.post(R"({"jsonrpc":"2.0","method":"tools/list","id":1})", options).json();
        EXPECT_EQ(answer.contains("result"), row.admitted);
        if (!row.admitted) {
            EXPECT_EQ(answer["error"]["code"], -32001);
        }
    }
}

TEST(RateLimiter, WindowRules) {
    UnauthRateLimiter limiter;
    // The limiter is given the time with each call, so the test moves through the window by adding
    // to `start` and never has to sleep.
    auto start = UnauthRateLimiter::Clock::now();
    // These calls lie at 0 to 99 ms. The first one opens the window and the hundredth uses it up.
    for (int i = 0; i < 100; ++i) EXPECT_TRUE(limiter.allow(start + std::chrono::milliseconds(i)));
    EXPECT_FALSE(limiter.allow(start + std::chrono::milliseconds(500)));
    // Refused calls do not push the window's end back: this one at 999 ms fails, yet the next one
    // at 1000 ms passes.
    EXPECT_FALSE(limiter.allow(start + std::chrono::milliseconds(999)));
    // A full second after the window began: a new window with the count 1.
    auto second = start + std::chrono::seconds(1);
    EXPECT_TRUE(limiter.allow(second));
    // With the call just above these make 100 in the new window, so the call at 20 ms after its
    // start is refused.
    for (int i = 0; i < 99; ++i) EXPECT_TRUE(limiter.allow(second + std::chrono::milliseconds(10)));
    EXPECT_FALSE(limiter.allow(second + std::chrono::milliseconds(20)));
}

TEST_F(DispatchTest, OpenMethodsAreLimitedAndTokenMethodsAreNot) {
    // Within one window (the loop is far quicker than a second): 100 pass, then -32029,
    // even with the right token.
    int passed = 0;
    int limited = 0;
    // 110 requests against a limit of 100 leave exactly 10 to be refused.
    for (int i = 0; i < 110; ++i) {
        auto answer = post_with_token(R"({"jsonrpc":"2.0","method":"ping","id":1})").json();
        if (answer.contains("result"))
            ++passed;
        else if (answer["error"]["code"] == -32029)
            ++limited;
    }
    // An answer with any other error code is counted in neither variable, so the two sums together
    // also rule out other failures.
    EXPECT_EQ(passed, 100);
    EXPECT_EQ(limited, 10);
    // `initialize` draws on the same window as `ping`, so it is refused although it was not called
    // before. The refusal still carries the request's own id.
    auto refused = post_with_token(R"({"jsonrpc":"2.0","method":"initialize","id":5})");
    EXPECT_EQ(
        refused.body,
        R"({"jsonrpc":"2.0","error":{"code":-32029,"message":"レート制限超過: リクエストが多すぎます。しばらくしてからリトライしてください。"},"id":5})");
    // The open methods have just used up their window, yet 150 calls that need the token all pass,
    // so these are neither refused by the limit nor counted in it.
    for (int i = 0; i < 150; ++i) {
        auto answer = post_with_token(R"({"jsonrpc":"2.0","method":"tools/list","id":1})").json();
        ASSERT_TRUE(answer.contains("result"));
    }
    // The server goes by the real clock here, so the test must wait out the one-second window,
    // with 100 ms to spare.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    EXPECT_TRUE(
        post_with_token(R"({"jsonrpc":"2.0","method":"ping","id":1})").json().contains("result"));
}

}  // namespace
}  // namespace dovrenik::mcp::testing
