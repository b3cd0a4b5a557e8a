/*
 * Works out the per-user folders from the environment and does the folder work the stores share:
 * creating, narrowing, listing and clearing left-over temporary files. Finding a path never
 * touches the disk; create_folders makes the folders when a caller needs them. Failed system calls
 * come back as errors built from errno, except in the temporary-file clean-up, which gives up
 * quietly.
 */
#include "storage/storage_paths.hpp"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <fmt/core.h>

#include "storage/atomic_file.hpp"
#include "storage/store_lock.hpp"

namespace dovrenik::storage_paths {

namespace {

// An unset, empty or relative value gives an empty path, which callers take as "try the next
// source". With XDG_CONFIG_HOME=conf and HOME=/home/u, base_dir gives /home/u/.config/dovrenik.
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
    // Another process may create the folder after the caller's own stat found nothing, so EEXIST
    // is an error only when the path is not a folder.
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

std::optional<std::filesystem::path> cache_dir() {
    std::filesystem::path cache = absolute_variable("XDG_CACHE_HOME");
    if (cache.empty()) {
        std::filesystem::path home = absolute_variable("HOME");
        if (home.empty()) return std::nullopt;
        cache = home / ".cache";
    }
    return cache / "dovrenik";
}

Status create_folders(const std::filesystem::path& base, const std::filesystem::path& folder) {
    const std::filesystem::path normal_base = base.lexically_normal();
    std::filesystem::path prefix;
    // Goes from the root downwards, since mkdir needs the parent to exist. For base /c/dovrenik
    // and folder /c/dovrenik/scripts, the prefixes are /, /c, /c/dovrenik and /c/dovrenik/scripts.
    for (const auto& component : folder.lexically_normal()) {
        if (component.empty()) continue;
        prefix /= component;
        if (prefix == prefix.root_path()) continue;
        struct stat status {};
        if (::stat(prefix.c_str(), &status) == 0) {
            if (S_ISDIR(status.st_mode)) continue;
            return atomic_file::system_error(ENOTDIR);
        }
        // The umask still reduces these modes: 0777 under umask 022 becomes 0755. Both paths are
        // in normal form, so the comparison is not misled by "." or doubled slashes.
        mode_t mode = prefix == normal_base ? 0700 : 0777;
        TRY_STATUS(make_folder(prefix, mode));
    }
    return {};
}

Status narrow_base_folder(const std::filesystem::path& base) {
    struct stat status {};
    if (::stat(base.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) return {};
    // The mask drops the file type but keeps the setuid, setgid and sticky bits, so 02700 counts
    // as different from 0700 and is reset as well.
    if (status.st_uid != ::geteuid() || (status.st_mode & 07777) == 0700) return {};
    if (::chmod(base.c_str(), 0700) != 0) return atomic_file::system_error(errno);
    return {};
}

Result<std::vector<std::string>> entry_names(const std::filesystem::path& folder) {
    std::unique_ptr<DIR, int (*)(DIR*)> directory(::opendir(folder.c_str()), ::closedir);
    if (!directory) return atomic_file::system_error(errno);
    std::vector<std::string> names;
    while (true) {
        // readdir returns null both at the end and on failure, and only errno tells them apart, so
        // it is cleared before each call.
        errno = 0;
        const dirent* entry = ::readdir(directory.get());
        if (entry == nullptr) {
            if (errno != 0) return atomic_file::system_error(errno);
            return names;
        }
        names.emplace_back(entry->d_name);
    }
}

void remove_stale_temporaries(const std::filesystem::path& folder, std::string_view prefix) {
    if (!atomic_file::status_readable(folder)) return;
    // A writer in another process holds this lock from its temporary file to the rename,
    // so what is found under it is left over.
    auto lock = FolderLock::acquire(folder);
    // Without the lock a temporary file might belong to a write in progress, so nothing is
    // removed.
    if (!lock) return;
    auto names = entry_names(folder);
    if (!names) return;
    for (const std::string& name : *names) {
        if (!name.ends_with(".json.tmp") && !name.ends_with(".png.tmp")) continue;
        const auto path = folder / name;
        // Folders and other non-regular entries are left alone, and a file that cannot be removed
        // is passed over without a message.
        if (!atomic_file::is_regular_file(path) || ::unlink(path.c_str()) != 0) continue;
        fmt::print(stderr, "{}残っていた一時ファイルを削除しました: {}\n", prefix, path.string());
    }
}

}  // namespace dovrenik::storage_paths
