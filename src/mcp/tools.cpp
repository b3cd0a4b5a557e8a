// The bodies of the MCP tools, joined by name to the tools that contract/mcp_tools.json
// declares (mcp/tool_declarations.hpp, generated): the description says what a tool is
// called, what it tells an agent and which arguments it requires, this file what it does.

#include "mcp/tools.hpp"

#include <fmt/format.h>

#include <array>
#include <string_view>

#include "bridge/declared_join.hpp"
#include "mcp/tool_arguments.hpp"
#include "mcp/tool_bodies.hpp"
#include "mcp/tool_declarations.hpp"

namespace dovrenik::mcp {

namespace {

using ToolBody = ToolResult (*)(ToolEnvironment&, const ToolCall&);

struct NamedBody {
    std::string_view name;
    ToolBody body;
};

// The order here is free, because entries are found by name; list_tools follows the order of the
// declarations instead.
constexpr auto bodies = std::to_array<NamedBody>({
    {"list_macros", &tool_list_macros},
    {"list_scripts", &tool_list_scripts},
    {"get_script", &tool_get_script},
    {"create_script", &tool_create_script},
    {"update_script", &tool_update_script},
    {"run_script", &tool_run_script},
    {"run_macro", &tool_run_macro},
    {"stop_playback", &tool_stop_playback},
    {"get_execution_log", &tool_get_execution_log},
    {"get_scr_reference", &tool_get_scr_reference},
    {"get_status", &tool_get_status},
    {"get_macro", &tool_get_macro},
    {"macro_to_script", &tool_macro_to_script},
    {"list_images", &tool_list_images},
    {"delete_macro", &tool_delete_macro},
    {"delete_script", &tool_delete_script},
    {"wait_for_completion", &tool_wait_for_completion},
    {"capture_screen", &tool_capture_screen},
});

using declared_join::find_by;
using declared_join::first_without;
using declared_join::shown_name;

// These turn a table index back into a name at compile time, so they must stay constexpr to serve
// as template arguments of the checks below.
constexpr std::string_view declared_name(std::size_t index) { return declared::tools[index].name; }
constexpr std::string_view body_name(std::size_t index) { return bodies[index].name; }

// Each check fails to compile naming the tool in its template argument.
static_assert(
    declared_join::DeclaredWithoutBody<
        shown_name<first_without(declared::tools, &ToolDeclaration::name, bodies, &NamedBody::name),
                   &declared_name>()>::ok);
// The reverse direction matters too: call_tool searches the declarations first, so a body under an
// undeclared name could not be reached.
static_assert(
    declared_join::BodyWithoutDeclaration<
        shown_name<first_without(bodies, &NamedBody::name, declared::tools, &ToolDeclaration::name),
                   &body_name>()>::ok);

// A required argument counts as given when its key holds a value of its JSON type.
bool is_given(const nlohmann::json& arguments, const DeclaredToolArgument& argument) {
    // Uses the same reader as required_text, so what passes here is what the body later reads. An
    // empty string counts as given.
    if (argument.json_type == "string") return text_argument(arguments, argument.key).has_value();
    if (!arguments.is_object()) return false;
    auto found = arguments.find(argument.key);
    if (found == arguments.end()) return false;
    // "number" takes both 2 and 2.5; the integer case takes 2 but refuses 2.0, which nlohmann
    // stores as a float. The sign is not looked at, so -1 counts as given and the numeric readers
    // then apply their own fallback.
    return argument.json_type == "number" ? found->is_number() : found->is_number_integer();
}

// Builds one tools/list entry from a declaration, with the arguments as a JSON Schema object. The
// string_views are copied into strings, so the descriptor owns its text.
nlohmann::json descriptor_json(const ToolDeclaration& tool) {
    nlohmann::json properties = nlohmann::json::object();
    nlohmann::json required = nlohmann::json::array();
    for (const auto& argument : tool.arguments) {
        properties[std::string(argument.key)] = {{"description", std::string(argument.description)},
                                                 {"type", std::string(argument.json_type)}};
        if (argument.requirement == Requirement::Required) {
            // An array keeps insertion order, so required keys appear as declared, whereas
            // `properties` is sorted by key.
            required.push_back(std::string(argument.key));
        }
    }
    nlohmann::json schema = {{"properties", std::move(properties)}, {"type", "object"}};
    // With no required argument the key is left out altogether rather than sent as an empty array.
    if (!required.empty()) schema["required"] = std::move(required);
    return {{"description", std::string(tool.description)},
            {"inputSchema", std::move(schema)},
            {"name", std::string(tool.name)}};
}

}  // namespace

std::vector<nlohmann::json> list_tools() {
    std::vector<nlohmann::json> descriptors;
    descriptors.reserve(declared::tools.size());
    for (const auto& tool : declared::tools) descriptors.push_back(descriptor_json(tool));
    return descriptors;
}

// Finds the declaration, checks the required arguments against it, and only then runs the body of
// the same name. The ToolCall passed on holds references to the declaration, `arguments` and
// `request`, and is itself a temporary, so a body must not keep it after returning.
Result<nlohmann::json> call_tool(ToolEnvironment& environment, std::string_view name,
                                 const nlohmann::json& arguments, const RequestLife& request) {
    const ToolDeclaration* tool = find_by(declared::tools, name, &ToolDeclaration::name);
    if (tool == nullptr) return make_error(fmt::format("Unknown tool: {}", name));
    // Like the router for commands: a body never runs without what its tool requires.
    for (const auto& argument : tool->arguments) {
        // Arguments are checked in declared order and the first failure ends the call, so with two
        // missing only the earlier one is named. A value of the wrong type gets the same answer as
        // an absent one. Optional arguments are not checked here; their readers deal with odd
        // values.
        if (argument.requirement == Requirement::Required && !is_given(arguments, argument)) {
            return make_error(fmt::format("{} required", argument.key));
        }
    }
    // The lookup needs no null test: the static_assert on declarations without a body has already
    // proved that each declared name has an entry in `bodies`. Weakening that check would make
    // this dereference unsafe.
    return find_by(bodies, name, &NamedBody::name)
        ->body(environment, ToolCall(*tool, arguments, request));
}

nlohmann::json text_result(std::string text) {
    // The explicit array() keeps `content` a list even with a single item, while the inner braces,
    // being pairs that start with a string, become an object.
    return {{"content", nlohmann::json::array({{{"text", std::move(text)}, {"type", "text"}}})}};
}

}  // namespace dovrenik::mcp
