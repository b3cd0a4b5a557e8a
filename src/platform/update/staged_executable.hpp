#pragma once
// A new copy of the installed program, written to a temporary file in the program's own
// folder (so that the final rename stays on one file system and is atomic) and renamed
// over it only once it is complete and checked. Until then the installed file is never
// touched; a staged file that is not committed is removed.
//
// The staged file is named after the process that writes it and held under an exclusive
// flock until it is committed or removed, so that a later start can tell a file left by a
// killed download (its writer gone, its lock free) from one that is being written.

#include <filesystem>
#include <utility>

#include "common/result.hpp"

namespace dovrenik::update {

class StagedExecutable {
  public:
    // Fails, naming the folder, when the folder of `executable` cannot take a new file.
    static Result<StagedExecutable> create(const std::filesystem::path& executable);

    // Removes the staged files in the folder of `executable` that no running download
    // holds, one standard-error line each; nothing is reported when there are none.
    static void remove_stale(const std::filesystem::path& executable);

    StagedExecutable(StagedExecutable&& other) noexcept;
    StagedExecutable& operator=(StagedExecutable&&) = delete;
    StagedExecutable(const StagedExecutable&) = delete;
    StagedExecutable& operator=(const StagedExecutable&) = delete;
    ~StagedExecutable();

    int descriptor() const { return descriptor_; }
    const std::filesystem::path& path() const { return staged_; }

    // Flushed to disk and closed, so that a check of it reads what will be installed.
    Status finish_writing();
    // Given the installed file's mode and renamed over it; the folder is flushed too.
    Status commit();

  private:
    StagedExecutable(std::filesystem::path executable, std::filesystem::path staged, int descriptor,
                     int lock_descriptor);

    std::filesystem::path executable_;
    std::filesystem::path staged_;
    int descriptor_ = -1;
    int lock_descriptor_ = -1;  // the same open file, kept until the file is renamed or removed
    bool committed_ = false;
};

}  // namespace dovrenik::update
