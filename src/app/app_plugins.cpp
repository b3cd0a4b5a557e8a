#include "app/app_plugins.hpp"

#include <regex>

#include <fmt/format.h>

#include "common/app_identity.hpp"

namespace dovrenik {

bool is_openable_address(std::string_view target) {
    static const std::regex openable(R"(^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+)");
    return std::regex_search(target.begin(), target.end(), openable);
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
