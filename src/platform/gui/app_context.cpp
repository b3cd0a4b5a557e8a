/*
 * Turns the embedded JSON configuration, the application identity and the embedded resources into
 * one AppContext. build_app_context parses the JSON and hands it to read_configuration, which
 * calls read_window for each configured window. The readers report bad input by throwing, and
 * build_app_context converts that into an error Result, so its callers get no parsing exception.
 * The package info is filled last because it copies name, version and description from the
 * finished configuration.
 */
#include "platform/gui/app_context.hpp"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "bridge/app_identity.hpp"

namespace dovrenik {
namespace {

constexpr int default_icon_side = 32;

// Each setting the desktop can honour; an absent key keeps the WindowOptions default.
WindowOptions read_window(const nlohmann::json& window) {
    // `value` falls back only when the key is absent: a key present with an unconvertible type,
    // such as "width": "800" or null, throws and fails the whole context.
    WindowOptions options;
    // The one required key: `at` throws when it is missing.
    options.label = window.at("label").get<std::string>();
    options.url = window.value("url", std::string("index.html"));
    options.title = window.value("title", std::string());
    options.width = window.value("width", 800);
    options.height = window.value("height", 600);
    // Zero means no limit on that side. With maxWidth 1000 and no maxHeight, the window code caps
    // the width at 1000 and leaves the height at G_MAXINT16.
    options.min_width = window.value("minWidth", 0);
    options.min_height = window.value("minHeight", 0);
    options.max_width = window.value("maxWidth", 0);
    options.max_height = window.value("maxHeight", 0);
    options.create = window.value("create", true);
    options.center = window.value("center", false);
    options.resizable = window.value("resizable", true);
    options.maximizable = window.value("maximizable", true);
    options.minimizable = window.value("minimizable", true);
    options.closable = window.value("closable", true);
    options.decorated = window.value("decorations", true);
    options.visible = window.value("visible", true);
    options.focus = window.value("focus", true);
    options.focusable = window.value("focusable", true);
    options.fullscreen = window.value("fullscreen", false);
    options.maximized = window.value("maximized", false);
    options.always_on_top = window.value("alwaysOnTop", false);
    options.always_on_bottom = window.value("alwaysOnBottom", false);
    options.visible_on_all_workspaces = window.value("visibleOnAllWorkspaces", false);
    options.skip_taskbar = window.value("skipTaskbar", false);
    options.zoom_hotkeys = window.value("zoomHotkeysEnabled", false);
    return options;
}

// Name, version, identifier and description come from app_identity(), not from the JSON.
// `app.windows` and `build.frontendDist` must exist; the other sections default to empty objects,
// so their settings fall back one by one.
AppConfiguration read_configuration(const nlohmann::json& configuration) {
    const AppIdentity& identity = app_identity();
    AppConfiguration read;
    read.product_name = identity.product_name;
    read.version = identity.version;
    read.identifier = identity.identifier;
    read.description = identity.description;
    const auto& app = configuration.at("app");
    for (const auto& window : app.at("windows")) read.windows.push_back(read_window(window));
    const auto security = app.value("security", nlohmann::json::object());
    // `contains` must come first, since operator[] on a const object requires the key to exist. A
    // policy that is not a string leaves the optional empty.
    if (security.contains("csp") && security["csp"].is_string()) {
        read.security.content_security_policy = security["csp"].get<std::string>();
    }
    read.security.freeze_prototype = security.value("freezePrototype", false);
    read.frontend_dist = configuration.at("build").at("frontendDist").get<std::string>();
    const auto bundle = configuration.value("bundle", nlohmann::json::object());
    read.bundle_icons = bundle.value("icon", std::vector<std::string>{});
    // Either level may be absent; the endpoints and key then stay empty.
    const auto updater = configuration.value("plugins", nlohmann::json::object())
                             .value("updater", nlohmann::json::object());
    read.updater.endpoints = updater.value("endpoints", std::vector<std::string>{});
    read.updater.pubkey = updater.value("pubkey", std::string());
    return read;
}

}  // namespace

Result<AppContext> build_app_context() {
    AppContext context;
    try {
        const auto configuration = nlohmann::json::parse(embedded::application_configuration());
        context.configuration = read_configuration(configuration);
        // Read inside the try because a value that is not an array of strings throws too.
        context.package_info.authors = configuration.value("authors", std::vector<std::string>{});
    } catch (const std::exception& error) {
        return make_error(fmt::format("application configuration: {}", error.what()));
    }
    context.page_files = embedded::page_files();
    context.default_window_icon = embedded::default_window_icon();
    const auto& icon = context.default_window_icon;
    // Both sides must match: a 32×16 icon is refused.
    if (icon.width != default_icon_side || icon.height != default_icon_side) {
        return make_error(
            fmt::format("the default window icon is {}×{}, not 32×32", icon.width, icon.height));
    }
    context.package_info.name = context.configuration.product_name;
    context.package_info.version = context.configuration.version;
    context.package_info.description = context.configuration.description;
    context.package_info.package_name = context.configuration.product_name;
    context.permissions = page_permissions();
    return context;
}

}  // namespace dovrenik
