#pragma once
// The framework's updater operations, answered by the updater of the update module with
// the feed this build was configured with.

#include <filesystem>
#include <memory>

#include "bridge/plugin_handlers.hpp"
#include "platform/update/updater.hpp"

namespace dovrenik {

// `executable` is the installed program an update replaces: the path the process was
// started from. Partial downloads that killed processes left beside it are removed first.
// The updater is handed back for the end of the process (discard_partial_download).
std::shared_ptr<update::Updater> register_updater_plugins(PluginRegistry& registry,
                                                          const std::filesystem::path& executable);

}  // namespace dovrenik
