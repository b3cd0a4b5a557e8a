#include "script/macro_to_script.hpp"

#include <cstdlib>
#include <string_view>
#include <variant>

#include <fmt/format.h>

#include "script/scr_keywords.hpp"

namespace dovrenik {
namespace {

struct NamedCode {
    std::uint32_t vk;
    std::string_view name;
};

// Deliberately its own table: converted scripts must keep naming keys this way even if
// the playback tables change. Every code that plays has a name here, and each name gives
// the key that code plays as.
constexpr NamedCode named_codes[] = {
    {8, "BACKSPACE"},
    {9, "TAB"},
    {13, "ENTER"},
    {16, "SHIFT"},
    {17, "CTRL"},
    {18, "ALT"},
    {19, "PAUSE"},
    {20, "CAPSLOCK"},
    {27, "ESC"},
    {32, "SPACE"},
    {33, "PGUP"},
    {34, "PGDN"},
    {35, "END"},
    {36, "HOME"},
    {37, "LEFT"},
    {38, "UP"},
    {39, "RIGHT"},
    {40, "DOWN"},
    {44, "PRTSCR"},
    {45, "INSERT"},
    {46, "DELETE"},
    {91, "WIN"},
    {92, "RWIN"},
    {96, "NUMPAD0"},
    {97, "NUMPAD1"},
    {98, "NUMPAD2"},
    {99, "NUMPAD3"},
    {100, "NUMPAD4"},
    {101, "NUMPAD5"},
    {102, "NUMPAD6"},
    {103, "NUMPAD7"},
    {104, "NUMPAD8"},
    {105, "NUMPAD9"},
    {106, "NUMPAD_MULTIPLY"},
    {107, "NUMPAD_ADD"},
    {109, "NUMPAD_SUBTRACT"},
    {110, "NUMPAD_DECIMAL"},
    {111, "NUMPAD_DIVIDE"},
    {144, "NUMLOCK"},
    {145, "SCROLLLOCK"},
    {160, "LSHIFT"},
    {161, "RSHIFT"},
    {162, "LCTRL"},
    {163, "RCTRL"},
    {164, "LALT"},
    {165, "RALT"},
    {186, "SEMICOLON"},
    {187, "EQUAL"},
    {188, "COMMA"},
    {189, "MINUS"},
    {190, "PERIOD"},
    {191, "SLASH"},
    {192, "BACKQUOTE"},
    {219, "LBRACKET"},
    {220, "BACKSLASH"},
    {221, "RBRACKET"},
    {222, "QUOTE"},
    {226, "INTLBACKSLASH"},
};

std::string_view button_word(MouseButton button) {
    switch (button) {
        case MouseButton::Left:
            return "left";
        case MouseButton::Right:
            return "right";
        case MouseButton::Middle:
            return "middle";
    }
    return "left";
}

// |delta| without overflow: the most negative value gives 2147483648.
std::uint64_t magnitude(std::int32_t delta) {
    return delta < 0 ? static_cast<std::uint64_t>(-static_cast<std::int64_t>(delta))
                     : static_cast<std::uint64_t>(delta);
}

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
    if (vk >= '0' && vk <= '9') return std::string(1, static_cast<char>(vk));
    if (vk >= 'A' && vk <= 'Z') return std::string(1, static_cast<char>(vk));
    if (vk >= 112 && vk <= 123) return fmt::format("F{}", vk - 111);
    for (const NamedCode& entry : named_codes) {
        if (entry.vk == vk) return std::string(entry.name);
    }
    return fmt::format("VK_0x{:02X}", vk);
}

std::string convert_macro_to_scr(const MacroData& macro) {
    std::string text = fmt::format("# {} から変換\n", header_name(macro.name));
    for (const MacroEvent& event : macro.events) {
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
