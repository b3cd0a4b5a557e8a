/*
 * Works out which macro or script a call is about by matching the kinds in the tool's declaration
 * against the arguments sent. The result pairs the text with a finder, and no lookup happens until
 * resolve() runs that finder.
 */
#include "mcp/tool_call.hpp"

#include <optional>

#include "mcp/lookup.hpp"
#include "mcp/tool_arguments.hpp"

namespace dovrenik::mcp {

namespace {

// What a body that asks for a target its declaration does not name finds.
template <typename Record>
Result<Record> undeclared_target(std::string_view) {
    return make_error("the tool's declaration names no target of this kind");
}

template <typename Record>
Target<Record> target_of(std::optional<std::string> text, library::Finder<Record> find) {
    // A missing declaration is not reported here: the error comes out of resolve(), so callers
    // handle it like a failed lookup.
    if (!text) return {std::string(), &undeclared_target<Record>};
    return {std::move(*text), find};
}

}  // namespace

std::string ToolCall::text(std::string_view key) const { return required_text(arguments_, key); }

std::optional<std::string> ToolCall::target_text(ArgumentKind kind) const {
    // The first argument of the kind wins, so a declaration should name at most one macro and one
    // script target.
    for (const DeclaredToolArgument& argument : tool_.arguments) {
        if (argument.kind == kind) return required_text(arguments_, argument.key);
    }
    return std::nullopt;
}

Target<MacroData> ToolCall::macro_target() const {
    return target_of<MacroData>(target_text(ArgumentKind::MacroTarget), &resolve_macro);
}

Target<ScriptData> ToolCall::script_target() const {
    return target_of<ScriptData>(target_text(ArgumentKind::ScriptTarget), &resolve_script);
}

}  // namespace dovrenik::mcp
