#pragma once
// One command call of the page waiting for its answer. The answer may come from any
// thread; it is delivered on the main thread, exactly once. A call whose reply is dropped
// unanswered is rejected rather than left pending.

#include <webkit2/webkit2.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "bridge/command_bridge.hpp"
#include "bridge/page_call.hpp"

namespace dovrenik {

class BridgeReply {
  public:
    // Takes its own references to `reply` and `context`; call on the main thread.
    BridgeReply(WebKitScriptMessageReply* reply, JSCContext* context, std::string command_name);
    ~BridgeReply();
    BridgeReply(const BridgeReply&) = delete;
    BridgeReply& operator=(const BridgeReply&) = delete;

    // The first call answers; later calls are ignored. Any thread. `channels` are the
    // final message counts of the call's channels.
    void answer(const Result<std::string>& result, const std::vector<ChannelCount>& channels = {});

    // A PageReply that answers through `reply`.
    static PageReply as_page_reply(std::shared_ptr<BridgeReply> reply);

    // Answers a call at once, without going through a handler (main thread).
    static void answer_now(WebKitScriptMessageReply* reply, JSCContext* context,
                           const Result<std::string>& result);

  private:
    std::atomic<bool> answered_{false};
    WebKitScriptMessageReply* reply_;
    JSCContext* context_;
    std::string command_name_;
};

}  // namespace dovrenik
