#pragma once
// One call of a page, as the desktop layer hands it on: who called (the window's label,
// and whether the caller is the application's own page), the name and JSON arguments,
// how to reach the channels the page passed, and how to answer.

#include <functional>
#include <string>
#include <vector>

#include "bridge/plugin_handlers.hpp"
#include "common/result.hpp"

namespace dovrenik {

struct PageCaller {
    std::string label;
    // The call came from a page of the application's own origin (the local context).
    bool own_page = false;
};

// The answer (compact JSON text or an error text) and the final message counts of the
// call's channels. Called exactly once, from any thread.
using PageReply = std::function<void(Result<std::string> answer, std::vector<ChannelCount>)>;

class PageCallHandler {
  public:
    virtual ~PageCallHandler() = default;
    virtual void handle_page_call(PageCaller caller, std::string name, std::string args_json,
                                  ChannelTransport channels, PageReply reply) = 0;
};

}  // namespace dovrenik
