/*
 * Ties an flock to the lifetime of an object that owns one folder descriptor. Moving hands the
 * descriptor over and leaves -1 behind, which tells the destructor there is nothing to close.
 */
#include "storage/store_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "storage/atomic_file.hpp"

namespace dovrenik {

Result<FolderLock> FolderLock::acquire(const std::filesystem::path& folder) {
    // O_CLOEXEC keeps a program started by exec from inheriting the descriptor and so prolonging
    // the lock.
    int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) return atomic_file::system_error(errno);
    while (::flock(descriptor, LOCK_EX) != 0) {
        int error_number = errno;
        // A signal can interrupt the wait; that is no failure, so the wait starts again.
        if (error_number == EINTR) continue;
        ::close(descriptor);
        return atomic_file::system_error(error_number);
    }
    return FolderLock(folder, descriptor);
}

FolderLock::FolderLock(std::filesystem::path folder, int descriptor)
    : folder_(std::move(folder)), descriptor_(descriptor) {}

FolderLock::FolderLock(FolderLock&& other) noexcept
    : folder_(std::move(other.folder_)), descriptor_(std::exchange(other.descriptor_, -1)) {}

FolderLock& FolderLock::operator=(FolderLock&& other) noexcept {
    if (this != &other) {
        // The lock held so far is released before the other one is taken over.
        if (descriptor_ >= 0) ::close(descriptor_);
        folder_ = std::move(other.folder_);
        descriptor_ = std::exchange(other.descriptor_, -1);
    }
    return *this;
}

// Closing the only descriptor of the open releases the flock.
FolderLock::~FolderLock() {
    if (descriptor_ >= 0) ::close(descriptor_);
}

}  // namespace dovrenik
