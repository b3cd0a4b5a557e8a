#pragma once
// The 18 tools: their descriptors as tools/list announces them, written from their
// declarations in catalogue order, and call_tool, which runs one by name.

#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/result.hpp"
#include "mcp/request_life.hpp"
#include "mcp/tool_environment.hpp"

namespace dovrenik::mcp {

// Built anew on every call; objects keep their keys in byte order.
std::vector<nlohmann::json> list_tools();

// The tool's result ({"content": [item]}) or its error text; "Unknown tool: {}" for a name
// that no tool has (compared exactly). A tool that waits ends when `request` is abandoned.
Result<nlohmann::json> call_tool(ToolEnvironment& environment, std::string_view name,
                                 const nlohmann::json& arguments, const RequestLife& request);

// {"content": [{"text": text, "type": "text"}]}
nlohmann::json text_result(std::string text);

}  // namespace dovrenik::mcp
