#pragma once
// The update feed this build was configured with (the CMake cache variables
// DOVRENIK_UPDATE_ENDPOINT and DOVRENIK_UPDATE_PUBKEY) and the version it installs as.

#include <string_view>

namespace dovrenik::update {

struct ConfiguredFeed {
    std::string_view endpoint;
    std::string_view public_key;  // empty when the build was given none
    std::string_view installed_version;
};

ConfiguredFeed configured_feed();

}  // namespace dovrenik::update
