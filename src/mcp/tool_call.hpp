#pragma once
// One call of a tool as its body receives it: the arguments as sent, the macro or script
// that the tool's declaration names as its target (a MacroTarget or ScriptTarget
// argument), looked up only when the body asks, so that a body makes its own checks
// first (the run tools' busy test, update_script's content), and the life of the request
// it serves, for a tool that waits. call_tool has refused the call when an argument the
// declaration requires is missing, so inside a body they are all there.

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "common/result.hpp"
#include "mcp/request_life.hpp"
#include "mcp/tool_declaration.hpp"
#include "service/library.hpp"
#include "storage/schema.hpp"

namespace dovrenik::mcp {

// The text that names a record, and how it is found: by identifier, else by name.
template <typename Record>
struct Target {
    std::string name_or_id;
    library::Finder<Record> find;

    Result<Record> resolve() const { return find(name_or_id); }
};

class ToolCall {
  public:
    ToolCall(const ToolDeclaration& tool, const nlohmann::json& arguments,
             const RequestLife& request)
        : tool_(tool), arguments_(arguments), request_(request) {}

    const nlohmann::json& arguments() const { return arguments_; }
    // Whether anyone still waits for the answer: a tool that waits ends when nobody does.
    const RequestLife& request() const { return request_; }
    // A text argument the declaration requires.
    std::string text(std::string_view key) const;

    // The declared target; for a tool whose declaration names no target of that kind,
    // one that finds nothing.
    Target<MacroData> macro_target() const;
    Target<ScriptData> script_target() const;
    Result<MacroData> macro() const { return macro_target().resolve(); }
    Result<ScriptData> script() const { return script_target().resolve(); }

  private:
    // The text of the argument of that kind, when the declaration has one.
    std::optional<std::string> target_text(ArgumentKind kind) const;

    const ToolDeclaration& tool_;
    const nlohmann::json& arguments_;
    const RequestLife& request_;
};

}  // namespace dovrenik::mcp
