#include "storage/backup_file.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "common/unique_fd.hpp"
#include "storage/atomic_file.hpp"

namespace dovrenik::backup {
namespace {

using atomic_file::fill_and_close;

// A file name that mkstemps fills in: `folder`/`prefix`XXXXXX`suffix`.
std::string unique_template(const std::filesystem::path& folder, std::string_view prefix,
                            std::string_view suffix) {
    std::string name = (folder / std::string(prefix)).string();
    name += "XXXXXX";
    name += suffix;
    return name;
}

}  // namespace

Status write_replacing(const std::filesystem::path& target, std::string_view bytes) {
    std::filesystem::path destination = target;
    std::error_code ignored;
    if (std::filesystem::is_symlink(target, ignored)) {
        auto resolved = std::filesystem::weakly_canonical(target, ignored);
        if (!ignored) destination = resolved;
    }
    const std::filesystem::path folder =
        destination.has_parent_path() ? destination.parent_path() : std::filesystem::path(".");
    const std::string prefix = "." + destination.filename().string() + ".";
    std::string name = unique_template(folder, prefix, ".tmp");
    UniqueFd descriptor(::mkstemps(name.data(), 4));
    if (descriptor.get() < 0) return atomic_file::system_error(errno);
    if (int error_number = fill_and_close(descriptor, bytes); error_number != 0) {
        ::unlink(name.c_str());
        return atomic_file::system_error(error_number);
    }
    if (::rename(name.c_str(), destination.c_str()) != 0) {
        int error_number = errno;
        ::unlink(name.c_str());
        return atomic_file::system_error(error_number);
    }
    atomic_file::sync_folder_of(destination);
    return {};
}

Result<std::filesystem::path> write_new_file(const std::filesystem::path& folder,
                                             std::string_view prefix, std::string_view suffix,
                                             std::string_view bytes) {
    std::string name = unique_template(folder, prefix, suffix);
    UniqueFd descriptor(::mkstemps(name.data(), static_cast<int>(suffix.size())));
    if (descriptor.get() < 0) return atomic_file::system_error(errno);
    if (int error_number = fill_and_close(descriptor, bytes); error_number != 0) {
        ::unlink(name.c_str());
        return atomic_file::system_error(error_number);
    }
    return std::filesystem::path(name);
}

}  // namespace dovrenik::backup
