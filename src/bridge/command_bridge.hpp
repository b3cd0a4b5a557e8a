#pragma once
// The page's command bridge: a named command with a JSON object of arguments, answered
// once with compact JSON text (a value, or "null") or an error string.

#include <functional>
#include <string>
#include <utility>

#include "common/result.hpp"

namespace dovrenik {

using CommandReply = std::function<void(Result<std::string>)>;

class CommandHandler {
  public:
    virtual ~CommandHandler() = default;
    // Must call `reply` exactly once, from any thread.
    virtual void handle(std::string name, std::string args_json, CommandReply reply) = 0;
    // The same for a call of the page in the window `caller_label`, for the few commands
    // whose effect belongs to the page that asked.
    virtual void handle_from(const std::string& /*caller_label*/, std::string name,
                             std::string args_json, CommandReply reply) {
        handle(std::move(name), std::move(args_json), std::move(reply));
    }
};

}  // namespace dovrenik
