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
// C0 control character (NUL, a line end, an escape, ...) or DEL is refused.
bool is_openable_address(std::string_view target);

// Without a restart target (the test driver) the restart is left without a handler.
void register_app_plugins(PluginRegistry& registry,
                          std::optional<RestartTarget> restart_target = std::nullopt);

}  // namespace dovrenik
