#pragma once
// What the tests of the real application share: the programs under test, the profile's
// configuration folder, and one command through the driver on the same files the app uses.

#include <cstdlib>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "process_support.hpp"

namespace dovrenik::app_test {

inline const std::string app_binary = std::string(DOVRENIK_BINARY_DIR) + "/dovrenik";
inline const std::string driver_binary = std::string(DOVRENIK_BINARY_DIR) + "/dovrenik-driver";

inline std::filesystem::path config_folder() {
    const char* config_home = std::getenv("XDG_CONFIG_HOME");
    return std::filesystem::path(config_home != nullptr ? config_home : "/nonexistent") /
           "dovrenik";
}

// `{"failed": "<driver output>"}` when the command is refused.
inline nlohmann::json driver_call(const std::string& name, const nlohmann::json& args) {
    const std::string out = process_test::output_of({driver_binary, "call", name, args.dump()});
    if (out.rfind("OK ", 0) != 0) return nlohmann::json{{"failed", out}};
    return nlohmann::json::parse(out.substr(3), nullptr, false);
}

}  // namespace dovrenik::app_test
