#pragma once
// The application context: everything the desktop layer is built from, assembled once
// from what the build embedded (config/app.json, the resolved page permission table, the
// page files and the icons). Nothing in it changes while the application runs.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "bridge/app_handle.hpp"
#include "bridge/page_permissions.hpp"
#include "common/result.hpp"
#include "platform/gui/embedded_resources.hpp"

namespace dovrenik {

struct SecuritySettings {
    std::optional<std::string> content_security_policy;  // none: pages are served without
    bool freeze_prototype = false;
};

struct UpdaterSettings {
    std::vector<std::string> endpoints;
    std::string pubkey;  // minisign public key, Base64; a deployment setting
};

struct AppConfiguration {
    std::string product_name;
    std::string version;
    std::string identifier;
    std::string description;
    std::vector<WindowOptions> windows;  // the configured ones, `create` opened at start
    SecuritySettings security;
    std::string frontend_dist;              // relative to config/
    std::vector<std::string> bundle_icons;  // relative to config/
    UpdaterSettings updater;
};

struct PackageInfo {
    std::string name;
    std::string version;
    std::vector<std::string> authors;
    std::string description;
    std::string package_name;
};

enum class PagePattern { Direct };  // the page talks to the native side without a frame

struct AppContext {
    AppConfiguration configuration;
    std::span<const embedded::PageFile> page_files;
    std::vector<std::string> script_hashes;  // content-security hashes: none
    std::vector<std::string> style_hashes;
    embedded::RgbaImage default_window_icon{};  // 32×32, for windows without their own
    PackageInfo package_info;
    PagePattern pattern = PagePattern::Direct;
    std::span<const PagePermission> permissions;
};

// Assembles the context. Fails when the embedded configuration is not what the build
// should have written (not JSON, a field missing, the default icon not 32×32 RGBA).
Result<AppContext> build_app_context();

}  // namespace dovrenik
