#pragma once
// The framework's updater operations, answered by the updater of the update module with
// the feed this build was configured with.

#include <filesystem>

#include "common/plugin_handlers.hpp"

namespace dovrenik {

// `executable` is the installed program an update replaces: the path the process was
// started from.
void register_updater_plugins(PluginRegistry& registry, const std::filesystem::path& executable);

}  // namespace dovrenik
