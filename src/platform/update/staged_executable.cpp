/*
 * Replaces an installed program by way of a temporary file beside it. create makes and locks the
 * file, the caller writes through its descriptor, finish_writing flushes and closes it, and commit
 * gives it the old mode and renames it into place. An object destroyed before a successful commit
 * deletes its file. remove_stale clears up after processes that ended without doing so, and
 * depends on the name format that create uses.
 */
#include "platform/update/staged_executable.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <memory>
#include <vector>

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

constexpr std::string_view staged_prefix = ".dovrenik-update-";

// The writer's process id in a staged file's name, 0 when the name carries none.
pid_t writer_of(std::string_view name) {
    // The name must begin with the prefix; remove_stale passes no others.
    name.remove_prefix(staged_prefix.size());
    pid_t pid = 0;
    std::size_t at = 0;
    // For ".dovrenik-update-4321-aB3xYz" this reads 4321 and stops at the dash. The limit keeps
    // the value at 999999999 or less, so it cannot overflow; a longer run of digits stops at a
    // digit and yields 0.
    for (; at < name.size() && name[at] >= '0' && name[at] <= '9' && pid < 100'000'000; ++at) {
        pid = pid * 10 + (name[at] - '0');
    }
    return at < name.size() && name[at] == '-' ? pid : 0;
}

// Signal 0 delivers nothing and only tests for existence. EPERM means that the process exists but
// belongs to another user.
bool is_running(pid_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

// Whether the file is left over: no other live process named in it (one that has just
// created its file may not hold the lock yet), and its lock free.
bool is_stale(int folder, std::string_view name) {
    const pid_t writer = writer_of(name);
    if (writer > 0 && writer != ::getpid() && is_running(writer)) return false;
    // O_NOFOLLOW refuses a symbolic link with this name, and O_NONBLOCK keeps the open from
    // hanging on a named pipe.
    const int descriptor =
        ::openat(folder, std::string(name).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (descriptor < 0) return false;
    struct stat status {};
    // Taking the lock is only a probe, and the close below gives it up. It also protects a file
    // this same process is writing, since a lock held through another open of the file conflicts.
    const bool stale = ::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) &&
                       ::flock(descriptor, LOCK_EX | LOCK_NB) == 0;
    ::close(descriptor);
    return stale;
}

}  // namespace

void StagedExecutable::remove_stale(const std::filesystem::path& executable) {
    const std::filesystem::path folder = executable.parent_path();
    std::unique_ptr<DIR, int (*)(DIR*)> directory(::opendir(folder.c_str()), ::closedir);
    if (!directory) return;
    std::vector<std::string> names;
    // The names are collected before anything is deleted, so the folder does not change while it
    // is being read.
    while (const dirent* entry = ::readdir(directory.get())) {
        const std::string_view name = entry->d_name;
        if (name.starts_with(staged_prefix)) names.emplace_back(name);
    }
    for (const std::string& name : names) {
        if (!is_stale(::dirfd(directory.get()), name)) continue;
        if (::unlinkat(::dirfd(directory.get()), name.c_str(), 0) != 0) continue;
        std::fprintf(stderr, "[updater] removed the partial download %s\n",
                     (folder / name).c_str());
    }
}

Result<StagedExecutable> StagedExecutable::create(const std::filesystem::path& executable) {
    const std::filesystem::path folder = executable.parent_path();
    // mkostemp replaces the six X characters in place, so afterwards this string is the real path.
    std::string pattern = (folder / fmt::format("{}{}-XXXXXX", staged_prefix, ::getpid())).string();
    const int descriptor = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (descriptor < 0) {
        // Saved at once, because building the message could change errno.
        const int error_number = errno;
        return Error(fmt::format(
            "The update cannot be installed: the folder {} of the installed program is not "
            "writable ({}). An installation from the Debian package is updated by the package "
            "manager (apt).",
            folder.string(), std::strerror(error_number)));
    }
    // A second descriptor of the same open file keeps the lock once the writing one closes.
    const int lock_descriptor = ::fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
    // Does not wait for the lock, and a failure here does not stop the update.
    if (lock_descriptor >= 0) ::flock(lock_descriptor, LOCK_EX | LOCK_NB);
    return StagedExecutable(executable, pattern, descriptor, lock_descriptor);
}

StagedExecutable::StagedExecutable(std::filesystem::path executable, std::filesystem::path staged,
                                   int descriptor, int lock_descriptor)
    : executable_(std::move(executable)),
      staged_(std::move(staged)),
      descriptor_(descriptor),
      lock_descriptor_(lock_descriptor) {}

// The source is marked as committed, so its destructor leaves the file to the new owner.
StagedExecutable::StagedExecutable(StagedExecutable&& other) noexcept
    : executable_(std::move(other.executable_)),
      staged_(std::move(other.staged_)),
      descriptor_(std::exchange(other.descriptor_, -1)),
      lock_descriptor_(std::exchange(other.lock_descriptor_, -1)),
      committed_(std::exchange(other.committed_, true)) {}

StagedExecutable::~StagedExecutable() {
    if (descriptor_ >= 0) ::close(descriptor_);
    // Deleted while the lock is still held, so another start does not find the file unlocked under
    // its name.
    if (!committed_ && !staged_.empty()) ::unlink(staged_.c_str());
    if (lock_descriptor_ >= 0) ::close(lock_descriptor_);
}

Status StagedExecutable::finish_writing() {
    // Makes a repeated call harmless: commit calls this again after a caller that has already
    // finished writing.
    if (descriptor_ < 0) return {};
    if (::fsync(descriptor_) != 0) return install_error("flushing", staged_, errno);
    // The member is cleared even if the close fails, so the destructor cannot close the same
    // number twice.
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
    // The mask drops the file type: 0100755 becomes 0755. mkostemp creates files as 0600, which
    // could not be executed.
    if (::chmod(staged_.c_str(), installed.st_mode & 07777) != 0) {
        return install_error("setting the mode of", staged_, errno);
    }
    if (::rename(staged_.c_str(), executable_.c_str()) != 0) {
        return install_error("replacing", executable_, errno);
    }
    // The staged name is gone after the rename, so the destructor must no longer delete it. A
    // failure before this point leaves the installed file as it was.
    committed_ = true;
    atomic_file::sync_folder_of(executable_);
    return {};
}

}  // namespace dovrenik::update
