#pragma once
// The framework operations that the application itself answers: its identity, opening an
// address on the desktop, and starting itself again.

#include <optional>
#include <string_view>

#include "bridge/plugin_handlers.hpp"
#include "platform/system/desktop_open.hpp"

namespace dovrenik {

// Whether `shell open` takes `target`: an e-mail, telephone, web or secure web address
// (the expression "^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+", with ASCII word
// characters), checked without recursion so that any length is safe. An address holding a
// control character (C0, DEL or C1: NUL, a line end, an escape, U+0085, ...), a line or
// paragraph separator (U+2028, U+2029), a bidirectional embedding, override or isolate
// (U+202A-U+202E, U+2066-U+2069) or bytes that are not UTF-8 is refused.
bool is_openable_address(std::string_view target);

// Without a restart target (the test driver) the restart is left without a handler.
void register_app_plugins(PluginRegistry& registry,
                          std::optional<RestartTarget> restart_target = std::nullopt);

}  // namespace dovrenik
