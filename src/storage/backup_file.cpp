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

BoundedRead read_bounded(const std::filesystem::path& path, std::uint64_t limit) {
    using Outcome = BoundedRead::Outcome;
    BoundedRead read;
    // Whether `status` is of a regular file within the limit; otherwise read says why.
    const auto readable = [&](const struct stat& status) {
        if (!S_ISREG(status.st_mode)) {
            read.outcome = Outcome::NotRegular;
            return false;
        }
        read.size = static_cast<std::uint64_t>(status.st_size);
        if (read.size > limit) {
            read.outcome = Outcome::TooLarge;
            return false;
        }
        return true;
    };
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        read.outcome = Outcome::NoStatus;
        return read;
    }
    if (!readable(status)) return read;
    UniqueFd descriptor(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (descriptor.get() < 0) {
        read.outcome = Outcome::ReadFailed;
        read.error = atomic_file::system_error(errno);
        return read;
    }
    // The path may have been replaced between the two looks.
    if (::fstat(descriptor.get(), &status) != 0) {
        read.outcome = Outcome::NotRegular;
        return read;
    }
    if (!readable(status)) return read;
    // One byte beyond the limit shows a file that grew while it was read.
    const std::uint64_t capacity = limit + 1;
    read.text.resize(static_cast<std::size_t>(std::min(capacity, read.size + 1)));
    std::size_t filled = 0;
    while (filled < capacity) {
        if (filled == read.text.size()) {
            read.text.resize(static_cast<std::size_t>(
                std::min<std::uint64_t>(capacity, read.text.size() * 2 + 65536)));
        }
        ssize_t count =
            ::read(descriptor.get(), read.text.data() + filled, read.text.size() - filled);
        if (count < 0) {
            if (errno == EINTR) continue;
            read.outcome = Outcome::ReadFailed;
            read.error = atomic_file::system_error(errno);
            read.text.clear();
            return read;
        }
        if (count == 0) break;
        filled += static_cast<std::size_t>(count);
    }
    read.text.resize(filled);
    if (filled > limit) {
        read.outcome = Outcome::TooLarge;
        read.size = std::max<std::uint64_t>(read.size, filled);
        read.text.clear();
        read.text.shrink_to_fit();
    }
    return read;
}

}  // namespace dovrenik::backup
