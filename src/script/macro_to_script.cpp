/*
 * Turns recorded macro events into lines of script text. convert_macro_to_scr writes the header
 * and walks the events, puts a wait line ahead of an event that carries a delay, and passes the
 * event to EventLine, which picks keyword and operands by the event's type. Key codes go through
 * vk_to_key_name, whose hexadecimal fallback gives a text for a code without a name.
 */
#include "script/macro_to_script.hpp"

#include <cstdlib>
#include <string_view>
#include <variant>

#include <fmt/format.h>

#include "script/key_name_table.hpp"
#include "script/scr_keywords.hpp"

namespace dovrenik {
namespace {

std::string_view button_word(MouseButton button) {
    switch (button) {
        case MouseButton::Left:
            return "left";
        case MouseButton::Right:
            return "right";
        case MouseButton::Middle:
            return "middle";
    }
    // Reached only for a value outside the three enumerators; without it such a value would run
    // off the end of the function.
    return "left";
}

// |delta| without overflow: the most negative value gives 2147483648.
std::uint64_t magnitude(std::int32_t delta) {
    return delta < 0 ? static_cast<std::uint64_t>(-static_cast<std::int64_t>(delta))
                     : static_cast<std::uint64_t>(delta);
}

// A non-zero delta_y decides the line, and delta_x is read only when delta_y is 0. The sign picks
// the word and the number goes without it: delta_y -120 gives DOWN 120.
std::string scroll_line(const macro_event::Scroll& scroll) {
    if (scroll.delta_y != 0) {
        return fmt::format("{} {} {}", scr_keywords::scroll_keyword,
                           scroll.delta_y > 0 ? "UP" : "DOWN", magnitude(scroll.delta_y));
    }
    return fmt::format("{} {} {}", scr_keywords::scroll_keyword,
                       scroll.delta_x > 0 ? "RIGHT" : "LEFT", magnitude(scroll.delta_x));
}

std::string wait_line(std::uint64_t delay) {
    return fmt::format("{} {}", scr_keywords::wait_keyword, delay);
}

struct EventLine {
    std::string operator()(const macro_event::KeyDown& event) const {
        return fmt::format("{} {}", scr_keywords::key_down_keyword, vk_to_key_name(event.vk));
    }
    std::string operator()(const macro_event::KeyUp& event) const {
        return fmt::format("{} {}", scr_keywords::key_up_keyword, vk_to_key_name(event.vk));
    }
    std::string operator()(const macro_event::MouseMove& event) const {
        return fmt::format("{} {} {}", scr_keywords::mouse_move_keyword, event.x, event.y);
    }
    std::string operator()(const macro_event::MouseDown& event) const {
        return fmt::format("{} {}", scr_keywords::mouse_down_keyword, button_word(event.button));
    }
    std::string operator()(const macro_event::MouseUp& event) const {
        return fmt::format("{} {}", scr_keywords::mouse_up_keyword, button_word(event.button));
    }
    std::string operator()(const macro_event::Scroll& event) const { return scroll_line(event); }
    // std::visit needs an overload for this alternative too, though convert_macro_to_scr writes
    // waits itself before it visits.
    std::string operator()(const macro_event::Wait&) const { return {}; }
};

// A line break in the name would end the comment line and let the rest of the name be
// read as statements, so each one becomes a blank.
std::string header_name(std::string_view name) {
    std::string cleaned(name);
    for (char& character : cleaned) {
        if (character == '\n' || character == '\r') character = ' ';
    }
    return cleaned;
}

}  // namespace

std::string vk_to_key_name(std::uint32_t vk) {
    // For digits and letters the code equals the ASCII character, so 65 gives "A".
    if (vk >= '0' && vk <= '9') return std::string(1, static_cast<char>(vk));
    if (vk >= 'A' && vk <= 'Z') return std::string(1, static_cast<char>(vk));
    // 112 gives F1 and 123 gives F12.
    if (vk >= 112 && vk <= 123) return fmt::format("F{}", vk - 111);
    // Its own table, not the playback's: a converted script names keys this way however
    // the codes are played.
    for (const key_name_table::NamedCode& entry : key_name_table::codes) {
        if (entry.vk == vk) return std::string(entry.name);
    }
    return fmt::format("VK_0x{:02X}", vk);
}

std::string convert_macro_to_scr(const MacroData& macro) {
    std::string text = fmt::format("# {} から変換\n", header_name(macro.name));
    for (const MacroEvent& event : macro.events) {
        // The feed goes before an event's lines, not after them: the first one follows the
        // header's own feed and makes the empty line, and the text ends without one.
        text.push_back('\n');
        if (const auto* wait = std::get_if<macro_event::Wait>(&event)) {
            text += wait_line(wait->delay);
            continue;
        }
        const std::uint64_t delay = event_delay(event);
        if (delay > 0) text += wait_line(delay) + '\n';
        text += std::visit(EventLine{}, event);
    }
    return text;
}

}  // namespace dovrenik
