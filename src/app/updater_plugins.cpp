/*
 * Builds the updater from the configured feed and registers the two page operations that call it.
 * Stale staged files are cleared before the updater exists, so the cleanup cannot touch a download
 * this updater makes.
 */
#include "app/updater_plugins.hpp"

#include <memory>
#include <string>

#include "platform/update/configured_feed.hpp"
#include "platform/update/staged_executable.hpp"

namespace dovrenik {

std::shared_ptr<update::Updater> register_updater_plugins(PluginRegistry& registry,
                                                          const std::filesystem::path& executable) {
    update::StagedExecutable::remove_stale(executable);
    const update::ConfiguredFeed feed = update::configured_feed();
    update::UpdaterSettings settings;
    settings.endpoint = std::string(feed.endpoint);
    settings.public_key = std::string(feed.public_key);
    settings.installed_version = std::string(feed.installed_version);
    settings.executable = executable;
    auto updater = std::make_shared<update::Updater>(std::move(settings));

    // Both handlers share ownership of the updater, so it lives as long as either stays
    // registered, even if the caller drops the returned pointer.
    register_plugin_handler(registry, "plugin:updater|check",
                            [updater](const PluginRequest&) { return updater->check(); });
    register_plugin_handler(registry, "plugin:updater|download_and_install",
                            [updater](const PluginRequest& request) -> Result<nlohmann::json> {
                                // An unconfigured build says so before it looks at the arguments.
                                TRY_STATUS(updater->usable());
                                // An `id` that cannot be read returns its error here, before the
                                // event channel is looked up or a download starts.
                                const std::string id = TRY(request.text_argument("id"));
                                return updater->download_and_install(id,
                                                                     request.channel("onEvent"));
                            });
    return updater;
}

}  // namespace dovrenik
