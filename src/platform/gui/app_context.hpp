#pragma once
// The application context: identity and configured windows, read from the configuration
// embedded at build time.

#include <string>
#include <vector>

#include "common/app_handle.hpp"
#include "common/result.hpp"

namespace dovrenik {

struct AppContext {
    std::string product_name;
    std::string version;
    std::string identifier;
    std::string description;
    std::vector<WindowOptions> windows;  // created as the event loop starts
};

// Reads the embedded configuration. Fails when it is not valid JSON or lacks a field.
Result<AppContext> build_app_context();

}  // namespace dovrenik
