#pragma once
// Who the application is, taken from config/app.json when it is built.

#include <string_view>

namespace dovrenik {

struct AppIdentity {
    std::string_view product_name;
    std::string_view version;
    std::string_view identifier;
    std::string_view description;
};

// Generated at build time.
const AppIdentity& app_identity();

}  // namespace dovrenik
