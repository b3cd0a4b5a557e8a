#include "app/app_plugins.hpp"

#include <array>

#include <fmt/format.h>

#include "bridge/app_identity.hpp"
#include "common/text.hpp"

namespace dovrenik {

namespace {

bool is_word_character(char character) {
    return (character >= 'a' && character <= 'z') || (character >= 'A' && character <= 'Z') ||
           (character >= '0' && character <= '9') || character == '_';
}

// C0 and C1 controls and DEL: a NUL would cut the address short where it goes to another
// program as a C string, and a line end (U+0085 among them) or an escape would let one
// address pass for two. The line and paragraph separators end a line as well, and the
// bidirectional embeddings, overrides and isolates make an address read otherwise than it
// goes.
bool is_refused_point(char32_t point) {
    return point < 0x20 || (point >= 0x7f && point <= 0x9f) || point == 0x2028 || point == 0x2029 ||
           (point >= 0x202a && point <= 0x202e) || (point >= 0x2066 && point <= 0x2069);
}

// Bytes that are no UTF-8 text are refused with the rest: no address of the page holds
// them, and what the handler would make of them is nobody's guess.
bool holds_refused_point(std::string_view target) {
    for (std::size_t offset = 0; offset < target.size();) {
        const text::Step step = text::decode_at(target, offset);
        if (!step.well_formed || is_refused_point(step.point)) return true;
        offset += step.length;
    }
    return false;
}

}  // namespace

// Checked by hand rather than with a regular expression: the standard library's engine
// recurses once per character, so a long address from the page would overflow the stack.
// After the scheme the expression needs a word character and one more character (one
// more word character, or the `.+` after a single one); the rest of the address is free
// but for the refused characters.
bool is_openable_address(std::string_view target) {
    if (holds_refused_point(target)) return false;
    static constexpr std::array<std::string_view, 4> schemes = {"mailto:", "tel:", "http://",
                                                                "https://"};
    for (std::string_view scheme : schemes) {
        if (!target.starts_with(scheme)) continue;
        const std::string_view rest = target.substr(scheme.size());
        return rest.size() >= 2 && is_word_character(rest[0]);
    }
    return false;
}

void register_app_plugins(PluginRegistry& registry, std::optional<RestartTarget> restart_target) {
    const AppIdentity& identity = app_identity();
    const std::pair<const char*, std::string_view> answers[] = {
        {"plugin:app|name", identity.product_name},
        {"plugin:app|version", identity.version},
        {"plugin:app|identifier", identity.identifier},
    };
    for (const auto& [name, value] : answers) {
        register_plugin_handler(
            registry, name,
            [value = std::string(value)](const PluginRequest&) -> Result<nlohmann::json> {
                return nlohmann::json(value);
            });
    }
    register_plugin_handler(
        registry, "plugin:shell|open", [](const PluginRequest& request) -> Result<nlohmann::json> {
            const std::string path = TRY(request.text_argument("path"));
            if (!is_openable_address(path)) {
                return make_error(fmt::format("このアドレスは開けません: {}", path));
            }
            TRY_STATUS(open_with_desktop_handler(path));
            return nlohmann::json(nullptr);
        });
    if (!restart_target) return;
    register_plugin_handler(
        registry, "plugin:process|restart",
        [target = std::move(*restart_target)](const PluginRequest&) -> Result<nlohmann::json> {
            TRY_STATUS(restart_process(target));  // returns only when the start failed
            return nlohmann::json(nullptr);
        });
}

}  // namespace dovrenik
