#include "platform/gui/bridge_reply.hpp"

#include <fmt/format.h>

#include "platform/gui/bridge_script.hpp"
#include "platform/gui/main_thread.hpp"

namespace dovrenik {
namespace {

std::string envelope(const Result<std::string>& result) {
    if (result.ok()) return bridge_resolve_mark + result.value();
    return bridge_reject_mark + result.error().message;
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
    answer(make_error(fmt::format("コマンド {} が応答せずに終了しました", command_name_)));
}

void BridgeReply::answer(const Result<std::string>& result) {
    if (answered_.exchange(true)) return;
    WebKitScriptMessageReply* reply = reply_;
    JSCContext* context = context_;
    reply_ = nullptr;
    context_ = nullptr;
    post_to_main_loop([reply, context, text = envelope(result)] { deliver(reply, context, text); });
}

CommandReply BridgeReply::as_command_reply(std::shared_ptr<BridgeReply> reply) {
    return [reply = std::move(reply)](const Result<std::string>& result) { reply->answer(result); };
}

void BridgeReply::answer_now(WebKitScriptMessageReply* reply, JSCContext* context,
                             const Result<std::string>& result) {
    deliver(webkit_script_message_reply_ref(reply), JSC_CONTEXT(g_object_ref(context)),
            envelope(result));
}

}  // namespace dovrenik
