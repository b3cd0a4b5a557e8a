#pragma once
// Where every call of a page enters: a "plugin:" name is let through only when the page
// permission table grants it to the calling window and page, and then goes to its plugin
// handler (on a thread of its own, since a handler may block); every other name is an
// application command and goes to the router unchecked.

#include "bridge/command_bridge.hpp"
#include "bridge/page_call.hpp"
#include "bridge/plugin_handlers.hpp"

namespace dovrenik {

class PageGate final : public PageCallHandler {
  public:
    PageGate(CommandHandler& router, const PluginRegistry& plugins)
        : router_(router), plugins_(plugins) {}

    void handle_page_call(PageCaller caller, std::string name, std::string args_json,
                          ChannelTransport channels, PageReply reply) override;

  private:
    CommandHandler& router_;
    const PluginRegistry& plugins_;
};

// The refusal of an operation the table does not grant to the caller.
std::string not_allowed_text(std::string_view name);
// The answer of an allowed operation that has no handler.
std::string not_supported_text(std::string_view name);

}  // namespace dovrenik
