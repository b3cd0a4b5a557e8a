// Build-time generator: resolves the page permission set against the permission catalogue
// into the sorted table of allowed operations, and writes the application's identity.
//
//   resolve_permissions OUTPUT.cpp CONFIG_DIR
//
// CONFIG_DIR/permissions/catalogue.json holds one manifest per plugin: its operations (each
// gives the permissions allow-<op> and deny-<op>, "_" written "-") and its named sets of
// permissions. A permission or set is named "<manifest>:<name>"; inside a set a name
// without a manifest means the set's own. CONFIG_DIR/permissions/page.json grants sets and
// permissions to window labels for the application's own pages. Sets are expanded until
// only allow- and deny- permissions remain; a deny removes its operation from the table.
// Any name that the catalogue does not know fails the build.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cpp_literal.hpp"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

[[noreturn]] void fail(const std::string& message) {
    std::cerr << "resolve_permissions: " << message << "\n";
    std::exit(1);
}

json read_json(const fs::path& path) {
    std::ifstream input(path, std::ios::binary);
    if (!input) fail("cannot read " + path.string());
    try {
        return json::parse(input);
    } catch (const std::exception& error) {
        fail(path.string() + ": " + error.what());
    }
}

std::string dashed(std::string operation) {
    std::replace(operation.begin(), operation.end(), '_', '-');
    return operation;
}

struct Catalogue {
    // "core:app:allow-version" -> "plugin:app|version"
    std::map<std::string, std::string> allows;
    std::map<std::string, std::string> denies;
    // "core:app:default" -> its members, fully named
    std::map<std::string, std::vector<std::string>> sets;
};

Catalogue read_catalogue(const json& manifests) {
    Catalogue catalogue;
    for (auto entry = manifests.begin(); entry != manifests.end(); ++entry) {
        const std::string manifest = entry.key();
        const json& body = entry.value();
        if (body.contains("operations")) {
            const std::string plugin = body.at("plugin").get<std::string>();
            for (const auto& operation : body.at("operations")) {
                const std::string op = operation.get<std::string>();
                const std::string full = "plugin:" + plugin + "|" + op;
                catalogue.allows[manifest + ":allow-" + dashed(op)] = full;
                catalogue.denies[manifest + ":deny-" + dashed(op)] = full;
            }
        }
        const json sets = body.value("sets", json::object());
        for (auto set = sets.begin(); set != sets.end(); ++set) {
            auto& expanded = catalogue.sets[manifest + ":" + set.key()];
            for (const auto& member : set.value()) {
                std::string name = member.get<std::string>();
                // "allow-x" belongs to the set's own manifest; "core:path:default" does not.
                const bool qualified = name.find(':') != std::string::npos;
                expanded.push_back(qualified ? name : manifest + ":" + name);
            }
        }
    }
    return catalogue;
}

void expand(const Catalogue& catalogue, const std::string& name, std::set<std::string>& allowed,
            std::set<std::string>& denied, std::vector<std::string>& path) {
    if (std::find(path.begin(), path.end(), name) != path.end()) fail("set cycle at " + name);
    if (auto found = catalogue.allows.find(name); found != catalogue.allows.end()) {
        allowed.insert(found->second);
        return;
    }
    if (auto found = catalogue.denies.find(name); found != catalogue.denies.end()) {
        denied.insert(found->second);
        return;
    }
    auto set = catalogue.sets.find(name);
    if (set == catalogue.sets.end()) fail("unknown permission " + name);
    path.push_back(name);
    for (const auto& member : set->second) expand(catalogue, member, allowed, denied, path);
    path.pop_back();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) fail("usage: resolve_permissions OUTPUT.cpp CONFIG_DIR");
    const fs::path output_path = argv[1];
    const fs::path config_dir = argv[2];
    const Catalogue catalogue =
        read_catalogue(read_json(config_dir / "permissions/catalogue.json"));
    const json page = read_json(config_dir / "permissions/page.json");
    const json app = read_json(config_dir / "app.json");

    std::set<std::string> allowed;
    std::set<std::string> denied;
    std::vector<std::string> path;
    for (const auto& granted : page.at("permissions")) {
        expand(catalogue, granted.get<std::string>(), allowed, denied, path);
    }
    for (const auto& name : denied) allowed.erase(name);
    const bool local = page.value("context", std::string("local")) == "local";
    std::vector<std::string> windows = page.at("windows").get<std::vector<std::string>>();

    std::ostringstream out;
    out << "// Generated by tools/resolve_permissions from config/. Do not edit.\n"
        << "#include \"bridge/app_identity.hpp\"\n"
        << "#include \"bridge/page_permissions.hpp\"\n\n"
        << "namespace dovrenik {\nnamespace {\n\n"
        << "constexpr std::string_view page_windows[] = {";
    for (const auto& window : windows) out << cpp_string_literal(window) << ", ";
    out << "};\n\n// Sorted by name.\nconstexpr PagePermission rows[] = {\n";
    for (const auto& name : allowed) {
        out << "    {" << cpp_string_literal(name) << ", page_windows, "
            << (local ? "true" : "false") << "},\n";
    }
    out << "};\n\nconstexpr AppIdentity identity{"
        << cpp_string_literal(app.at("productName").get<std::string>()) << ", "
        << cpp_string_literal(app.at("version").get<std::string>()) << ", "
        << cpp_string_literal(app.at("identifier").get<std::string>()) << ", "
        << cpp_string_literal(app.value("description", std::string())) << "};\n\n"
        << "}  // namespace\n\n"
        << "std::span<const PagePermission> page_permissions() { return rows; }\n\n"
        << "const AppIdentity& app_identity() { return identity; }\n\n"
        << "}  // namespace dovrenik\n";

    const fs::path temporary = output_path.string() + ".tmp";
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        if (!file) fail("cannot write " + temporary.string());
        file << out.str();
        if (!file.flush()) fail("cannot write " + temporary.string());
    }
    fs::rename(temporary, output_path);
    return 0;
}
