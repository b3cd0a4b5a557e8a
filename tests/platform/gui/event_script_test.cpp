// The scripts that carry events and channel messages into the page: whatever the name and
// payload hold (quotes, backslashes, line and paragraph separators, characters beyond the
// BMP, text that looks like code), the page receives exactly that text and runs nothing
// else. Evaluated here in a JavaScriptCore context of its own.

#include <gtest/gtest.h>

#include <jsc/jsc.h>

#include <nlohmann/json.hpp>

#include "platform/gui/bridge_script.hpp"

namespace dovrenik {
namespace {

using nlohmann::json;

std::string evaluate(JSCContext* context, const std::string& script) {
    JSCValue* value = jsc_context_evaluate(context, script.c_str(), -1);
    JSCException* exception = jsc_context_get_exception(context);
    std::string text;
    if (exception != nullptr) {
        text = std::string("exception: ") + jsc_exception_get_message(exception);
        jsc_context_clear_exception(context);
    } else if (value != nullptr) {
        char* raw = jsc_value_to_string(value);
        text = raw != nullptr ? raw : "";
        g_free(raw);
    }
    if (value != nullptr) g_object_unref(value);
    return text;
}

TEST(EventScriptTest, NamesAndPayloadsReachThePageExactlyAsSent) {
    JSCContext* context = jsc_context_new();
    evaluate(context, R"JS(
        var window = {};
        var received = [];
        window.__dovrenik_emit = (name, text, target) =>
            received.push([name, JSON.parse(text), target === undefined ? 0 : target]);
        window.__dovrenik_channel = (id, index, text) =>
            received.push(['channel', JSON.parse(text), id * 1000 + index]);
        var injected = false;)JS");

    const std::string tricky =
        "say \"hi\" \\ back\\slash \u2028 line \u2029 para 😀 "
        "𝄞 ');injected=true;//";
    const json payloads[] = {
        json({{"text", tricky}}),
        json(tricky),
        json::array({1, nullptr, true, "ü"}),
        json(nullptr),
    };
    json expected = json::array();
    for (const auto& payload : payloads) {
        const std::string payload_text = payload.dump(-1, ' ', false);
        const std::string script = event_script("script_print\"'", payload_text);
        EXPECT_EQ(script.find("\u2028"), std::string::npos) << "raw U+2028 in " << script;
        EXPECT_EQ(script.find("\u2029"), std::string::npos);
        evaluate(context, script);
        expected.push_back({"script_print\"'", payload, 0});
    }
    evaluate(context, event_script("mcp_port_error", json(tricky).dump(-1, ' ', false), 12));
    expected.push_back({"mcp_port_error", tricky, 12});
    evaluate(context, channel_script(3, 4, json({{"chunkLength", tricky}}).dump(-1, ' ', false)));
    expected.push_back({"channel", {{"chunkLength", tricky}}, 3004});

    EXPECT_EQ(json::parse(evaluate(context, "JSON.stringify(received)")), expected);
    EXPECT_EQ(evaluate(context, "String(injected)"), "false");
    g_object_unref(context);
}

}  // namespace
}  // namespace dovrenik
