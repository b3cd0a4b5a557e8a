// The tools that read one macro: get_macro and macro_to_script.

#include <fmt/format.h>

#include "mcp/tool_bodies.hpp"
#include "mcp/tools.hpp"
#include "script/macro_to_script.hpp"

namespace dovrenik::mcp {

namespace {

const char* button_name(MouseButton button) {
    switch (button) {
        case MouseButton::Left:
            return "Left";
        case MouseButton::Right:
            return "Right";
        case MouseButton::Middle:
            return "Middle";
    }
    // Serves a value that is none of the enumerators. The switch has no default, so a compiler
    // that checks enum switches can point out a button added later.
    return "Left";
}

// The visitor for std::visit: an event type added to MacroEvent needs an overload here, or
// describe_event no longer compiles.
struct EventDescriber {
    std::string operator()(const macro_event::KeyDown& e) const {
        return fmt::format("KeyDown {} (delay: {}ms)", vk_to_key_name(e.vk), e.delay);
    }
    std::string operator()(const macro_event::KeyUp& e) const {
        return fmt::format("KeyUp {} (delay: {}ms)", vk_to_key_name(e.vk), e.delay);
    }
    std::string operator()(const macro_event::MouseMove& e) const {
        return fmt::format("MouseMove ({}, {}) (delay: {}ms)", e.x, e.y, e.delay);
    }
    std::string operator()(const macro_event::MouseDown& e) const {
        return fmt::format("MouseDown {} (delay: {}ms)", button_name(e.button), e.delay);
    }
    std::string operator()(const macro_event::MouseUp& e) const {
        return fmt::format("MouseUp {} (delay: {}ms)", button_name(e.button), e.delay);
    }
    std::string operator()(const macro_event::Scroll& e) const {
        return fmt::format("Scroll Δ({}, {}) (delay: {}ms)", e.delta_x, e.delta_y, e.delay);
    }
    // A wait's delay is its whole content, so it is not repeated in brackets as for the others.
    std::string operator()(const macro_event::Wait& e) const {
        return fmt::format("Wait {}ms", e.delay);
    }
};

}  // namespace

std::string describe_event(const MacroEvent& event) { return std::visit(EventDescriber{}, event); }

ToolResult tool_get_macro(ToolEnvironment&, const ToolCall& call) {
    auto macro = TRY(call.macro());
    std::string text = fmt::format("# {}\nID: {}", macro.name, macro.id);
    // The description line is left out altogether when there is none.
    if (!macro.description.empty()) text += fmt::format("\n説明: {}", macro.description);
    text += fmt::format("\nステップ数: {}\n\nステップ一覧:", macro.events.size());
    std::size_t number = 0;
    for (const auto& event : macro.events) {
        // Steps count from 1, right-aligned to four places so that the texts line up; a longer
        // number widens its line and is not cut.
        text += fmt::format("\n  {:>4}. {}", ++number, describe_event(event));
    }
    return text_result(std::move(text));
}

// Only converts and shows the script; nothing is stored, which is why the answer names the two
// tools that can save it.
ToolResult tool_macro_to_script(ToolEnvironment&, const ToolCall& call) {
    auto macro = TRY(call.macro());
    return text_result(fmt::format(
        "マクロ \"{}\" をSCRに変換しました。create_script または update_script で保存できます。"
        "\n\n```\n{}\n```",
        macro.name, convert_macro_to_scr(macro)));
}

}  // namespace dovrenik::mcp
