/*
 * Carries the answer of one page call back to WebKit. Success, error and the channels' message
 * counts are packed into a single text by envelope(), which deliver() hands to the page on the
 * main loop. answer() may race with itself and with the destructor; the atomic answered_ lets one
 * caller win and pass on the two references.
 */
#include "platform/gui/bridge_reply.hpp"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "platform/gui/bridge_script.hpp"
#include "platform/gui/main_thread.hpp"

namespace dovrenik {
namespace {

// Channel 3 with two messages, channel 4 with none and the result null give C{"3":2,"4":0}, a line
// break, then rnull. If no channel sent anything the counts are left out, and the page reads a
// missing count as 0.
std::string envelope(const Result<std::string>& result, const std::vector<ChannelCount>& channels) {
    std::string text;
    bool any_sent = false;
    for (const auto& channel : channels) any_sent = any_sent || channel.sent > 0;
    if (any_sent) {
        nlohmann::json counts = nlohmann::json::object();
        for (const auto& channel : channels) counts[std::to_string(channel.id)] = channel.sent;
        text = bridge_channels_mark + counts.dump() + "\n";
    }
    if (result.ok()) return text + bridge_resolve_mark + result.value();
    return text + bridge_reject_mark + result.error().message;
}

// Main thread only; takes over the two references.
void deliver(WebKitScriptMessageReply* reply, JSCContext* context, const std::string& text) {
    JSCValue* value = jsc_value_new_string(context, text.c_str());
    webkit_script_message_reply_return_value(reply, value);
    g_object_unref(value);
    webkit_script_message_reply_unref(reply);
    g_object_unref(context);
}

}  // namespace

BridgeReply::BridgeReply(WebKitScriptMessageReply* reply, JSCContext* context,
                         std::string command_name)
    : reply_(webkit_script_message_reply_ref(reply)),
      context_(JSC_CONTEXT(g_object_ref(context))),
      command_name_(std::move(command_name)) {}

BridgeReply::~BridgeReply() {
    // Has no effect if answer() already ran, since answered_ is then set.
    answer(make_error(fmt::format("コマンド {} が応答せずに終了しました", command_name_)));
}

void BridgeReply::answer(const Result<std::string>& result,
                         const std::vector<ChannelCount>& channels) {
    // The exchange tests and sets in one step, so two threads cannot both pass.
    if (answered_.exchange(true)) return;
    // The task owns the references from here and may outlive this object, so it captures the
    // pointers and not `this`.
    WebKitScriptMessageReply* reply = reply_;
    JSCContext* context = context_;
    reply_ = nullptr;
    context_ = nullptr;
    post_to_main_loop(
        [reply, context, text = envelope(result, channels)] { deliver(reply, context, text); });
}

PageReply BridgeReply::as_page_reply(std::shared_ptr<BridgeReply> reply) {
    return [reply = std::move(reply)](const Result<std::string>& result,
                                      const std::vector<ChannelCount>& channels) {
        reply->answer(result, channels);
    };
}

void BridgeReply::answer_now(WebKitScriptMessageReply* reply, JSCContext* context,
                             const Result<std::string>& result) {
    // deliver() drops one reference of each, so fresh ones are taken and the caller keeps its own.
    deliver(webkit_script_message_reply_ref(reply), JSC_CONTEXT(g_object_ref(context)),
            envelope(result, {}));
}

}  // namespace dovrenik
