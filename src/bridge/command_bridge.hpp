#pragma once
// The page's command bridge: a named command with a JSON object of arguments, answered
// once with compact JSON text (a value, or "null") or an error string.

#include <functional>
#include <string>

#include "common/result.hpp"

namespace dovrenik {

using CommandReply = std::function<void(Result<std::string>)>;

class CommandHandler {
  public:
    virtual ~CommandHandler() = default;
    // Must call `reply` exactly once, from any thread.
    virtual void handle(std::string name, std::string args_json, CommandReply reply) = 0;
};

}  // namespace dovrenik
