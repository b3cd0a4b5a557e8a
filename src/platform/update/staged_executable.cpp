#include "platform/update/staged_executable.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fmt/format.h>

#include "storage/atomic_file.hpp"

namespace dovrenik::update {
namespace {

Error install_error(std::string_view step, const std::filesystem::path& path, int error_number) {
    return Error(fmt::format("The update could not be installed: {} {} failed: {}", step,
                             path.string(), std::strerror(error_number)));
}

}  // namespace

Result<StagedExecutable> StagedExecutable::create(const std::filesystem::path& executable) {
    const std::filesystem::path folder = executable.parent_path();
    std::string pattern = (folder / ".dovrenik-update-XXXXXX").string();
    const int descriptor = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (descriptor < 0) {
        const int error_number = errno;
        return Error(fmt::format(
            "The update cannot be installed: the folder {} of the installed program is not "
            "writable ({}). An installation from the Debian package is updated by the package "
            "manager (apt).",
            folder.string(), std::strerror(error_number)));
    }
    return StagedExecutable(executable, pattern, descriptor);
}

StagedExecutable::StagedExecutable(std::filesystem::path executable, std::filesystem::path staged,
                                   int descriptor)
    : executable_(std::move(executable)), staged_(std::move(staged)), descriptor_(descriptor) {}

StagedExecutable::StagedExecutable(StagedExecutable&& other) noexcept
    : executable_(std::move(other.executable_)),
      staged_(std::move(other.staged_)),
      descriptor_(std::exchange(other.descriptor_, -1)),
      committed_(std::exchange(other.committed_, true)) {}

StagedExecutable::~StagedExecutable() {
    if (descriptor_ >= 0) ::close(descriptor_);
    if (!committed_ && !staged_.empty()) ::unlink(staged_.c_str());
}

Status StagedExecutable::finish_writing() {
    if (descriptor_ < 0) return {};
    if (::fsync(descriptor_) != 0) return install_error("flushing", staged_, errno);
    const int closed = ::close(std::exchange(descriptor_, -1));
    if (closed != 0) return install_error("closing", staged_, errno);
    return {};
}

Status StagedExecutable::commit() {
    TRY_STATUS(finish_writing());
    struct stat installed {};
    if (::stat(executable_.c_str(), &installed) != 0) {
        return install_error("reading the mode of", executable_, errno);
    }
    if (::chmod(staged_.c_str(), installed.st_mode & 07777) != 0) {
        return install_error("setting the mode of", staged_, errno);
    }
    if (::rename(staged_.c_str(), executable_.c_str()) != 0) {
        return install_error("replacing", executable_, errno);
    }
    committed_ = true;
    atomic_file::sync_folder_of(executable_);
    return {};
}

}  // namespace dovrenik::update
