#pragma once
// An exclusive advisory lock (flock) on a store's folder, held by an open descriptor of the
// folder itself. It serialises writers within this process (each holder opens the folder
// anew, and flock locks of separate opens exclude each other) and across processes, and it
// needs no lock file and no global state. The lock ends when the object is destroyed.
//
// flock is not re-entrant across opens: a thread that holds a FolderLock and asks for a
// second one on the same folder waits for ever. The stores' overloads that take a
// WriteLock exist so that a caller holding one never needs another.

#include <filesystem>

#include "common/result.hpp"

namespace dovrenik {

class FolderLock {
  public:
    // Opens `folder` (which must exist) and waits until the exclusive lock is granted.
    // The error is the system's text.
    static Result<FolderLock> acquire(const std::filesystem::path& folder);

    FolderLock(FolderLock&& other) noexcept;
    FolderLock& operator=(FolderLock&& other) noexcept;
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    ~FolderLock();

    const std::filesystem::path& folder() const { return folder_; }

  private:
    FolderLock(std::filesystem::path folder, int descriptor);

    std::filesystem::path folder_;
    int descriptor_ = -1;
};

}  // namespace dovrenik
