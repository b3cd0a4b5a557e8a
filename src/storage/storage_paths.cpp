#include "storage/storage_paths.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "storage/atomic_file.hpp"

namespace dovrenik::storage_paths {

namespace {

std::filesystem::path absolute_variable(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') return {};
    std::filesystem::path path(value);
    if (!path.is_absolute()) return {};
    return path;
}

// mkdir that treats an existing folder as success.
Status make_folder(const std::filesystem::path& folder, mode_t mode) {
    if (::mkdir(folder.c_str(), mode) == 0) return {};
    int error_number = errno;
    if (error_number == EEXIST) {
        struct stat status {};
        if (::stat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) return {};
        return atomic_file::system_error(ENOTDIR);
    }
    return atomic_file::system_error(error_number);
}

}  // namespace

Result<std::filesystem::path> base_dir() {
    std::filesystem::path config = absolute_variable("XDG_CONFIG_HOME");
    if (config.empty()) {
        std::filesystem::path home = absolute_variable("HOME");
        if (home.empty()) return Error(std::string(kNoConfigDirectoryMessage));
        config = home / ".config";
    }
    return config / "dovrenik";
}

Status create_folders(const std::filesystem::path& base, const std::filesystem::path& folder) {
    const std::filesystem::path normal_base = base.lexically_normal();
    std::filesystem::path prefix;
    for (const auto& component : folder.lexically_normal()) {
        if (component.empty()) continue;
        prefix /= component;
        if (prefix == prefix.root_path()) continue;
        struct stat status {};
        if (::stat(prefix.c_str(), &status) == 0) {
            if (S_ISDIR(status.st_mode)) continue;
            return atomic_file::system_error(ENOTDIR);
        }
        mode_t mode = prefix == normal_base ? 0700 : 0777;
        TRY_STATUS(make_folder(prefix, mode));
    }
    return {};
}

}  // namespace dovrenik::storage_paths
