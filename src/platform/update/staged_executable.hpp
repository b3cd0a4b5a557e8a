#pragma once
// A new copy of the installed program, written to a temporary file in the program's own
// folder (so that the final rename stays on one file system and is atomic) and renamed
// over it only once it is complete and checked. Until then the installed file is never
// touched; a staged file that is not committed is removed.

#include <filesystem>
#include <utility>

#include "common/result.hpp"

namespace dovrenik::update {

class StagedExecutable {
  public:
    // Fails, naming the folder, when the folder of `executable` cannot take a new file.
    static Result<StagedExecutable> create(const std::filesystem::path& executable);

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
    StagedExecutable(std::filesystem::path executable, std::filesystem::path staged,
                     int descriptor);

    std::filesystem::path executable_;
    std::filesystem::path staged_;
    int descriptor_ = -1;
    bool committed_ = false;
};

}  // namespace dovrenik::update
