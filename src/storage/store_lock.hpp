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
#include <utility>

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

// The FolderLock of one store, which only that store hands out: its overloads that take a
// WriteLock know they hold their own store's lock, not another folder's.
template <typename Store>
class StoreWriteLock {
  public:
    // The folder the lock was taken on; the store's overloads write there.
    const std::filesystem::path& folder() const { return lock_.folder(); }

  private:
    friend Store;
    explicit StoreWriteLock(FolderLock lock) : lock_(std::move(lock)) {}
    FolderLock lock_;
};

}  // namespace dovrenik
