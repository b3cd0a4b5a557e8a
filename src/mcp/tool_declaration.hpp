#pragma once
// What the contract description (contract/mcp_tools.json) says of one tool, without its
// body: the name, the description an agent reads, and the arguments with their kinds,
// the JSON type tools/list announces for each and whether the tool is refused without it.
// The table of all of them is generated into mcp/tool_declarations.hpp; the bodies are
// joined to it by name in tools.cpp.

#include <span>
#include <string_view>

#include "bridge/argument_kind.hpp"

namespace dovrenik::mcp {

enum class Requirement { Optional, Required };

struct DeclaredToolArgument {
    std::string_view key;
    ArgumentKind kind;
    std::string_view json_type;  // "string", "integer" or "number"
    std::string_view description;
    Requirement requirement;
};

struct ToolDeclaration {
    std::string_view name;
    std::string_view description;
    std::span<const DeclaredToolArgument> arguments;  // in tools/list's `required` order
};

}  // namespace dovrenik::mcp
