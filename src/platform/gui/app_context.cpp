#include "platform/gui/app_context.hpp"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "platform/gui/embedded_resources.hpp"

namespace dovrenik {
namespace {

WindowOptions read_window(const nlohmann::json& window) {
    WindowOptions options;
    options.label = window.at("label").get<std::string>();
    options.url = window.value("url", std::string("index.html"));
    options.title = window.value("title", std::string());
    options.width = window.value("width", 800);
    options.height = window.value("height", 600);
    options.min_width = window.value("minWidth", 0);
    options.min_height = window.value("minHeight", 0);
    options.resizable = window.value("resizable", true);
    options.decorated = window.value("decorations", true);
    options.always_on_top = window.value("alwaysOnTop", false);
    return options;
}

}  // namespace

Result<AppContext> build_app_context() {
    try {
        const auto configuration = nlohmann::json::parse(embedded::application_configuration());
        AppContext context;
        context.product_name = configuration.at("productName").get<std::string>();
        context.version = configuration.at("version").get<std::string>();
        context.identifier = configuration.at("identifier").get<std::string>();
        context.description = configuration.value("description", std::string());
        for (const auto& window : configuration.at("app").at("windows")) {
            context.windows.push_back(read_window(window));
        }
        return context;
    } catch (const std::exception& error) {
        return make_error(fmt::format("application configuration: {}", error.what()));
    }
}

}  // namespace dovrenik
