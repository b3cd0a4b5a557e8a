#pragma once
// The bodies of the tools, one per tool name. Each answers a tool result or an error text;
// what a tool reads, requires and looks up is its declaration's (mcp/tool_call.hpp).

#include <string>

#include <nlohmann/json.hpp>

#include "common/result.hpp"
#include "mcp/tool_call.hpp"
#include "mcp/tool_environment.hpp"

namespace dovrenik::mcp {

using ToolResult = Result<nlohmann::json>;

// One line describing a macro step, as get_macro lists it.
std::string describe_event(const MacroEvent& event);

// Library tools.
ToolResult tool_list_macros(ToolEnvironment& environment, const ToolCall& call);
ToolResult tool_list_scripts(ToolEnvironment& environment, const ToolCall& call);
ToolResult tool_get_macro(ToolEnvironment& environment, const ToolCall& call);
ToolResult tool_get_script(ToolEnvironment& environment, const ToolCall& call);
ToolResult tool_create_script(ToolEnvironment& environment, const ToolCall& call);
ToolResult tool_update_script(ToolEnvironment& environment, const ToolCall& call);
ToolResult tool_delete_macro(ToolEnvironment& environment, const ToolCall& call);
ToolResult tool_delete_script(ToolEnvironment& environment, const ToolCall& call);
ToolResult tool_macro_to_script(ToolEnvironment& environment, const ToolCall& call);
ToolResult tool_list_images(ToolEnvironment& environment, const ToolCall& call);
ToolResult tool_get_execution_log(ToolEnvironment& environment, const ToolCall& call);
ToolResult tool_get_scr_reference(ToolEnvironment& environment, const ToolCall& call);

// Run-control tools.
ToolResult tool_run_script(ToolEnvironment& environment, const ToolCall& call);
ToolResult tool_run_macro(ToolEnvironment& environment, const ToolCall& call);
ToolResult tool_stop_playback(ToolEnvironment& environment, const ToolCall& call);
ToolResult tool_get_status(ToolEnvironment& environment, const ToolCall& call);
ToolResult tool_wait_for_completion(ToolEnvironment& environment, const ToolCall& call);
ToolResult tool_capture_screen(ToolEnvironment& environment, const ToolCall& call);

}  // namespace dovrenik::mcp
