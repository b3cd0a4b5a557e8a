#pragma once
// Files that any process may replace, change or remove, watched through inotify on their
// folders. A folder that does not exist yet, or cannot be watched, is looked at again
// twice a second, and so is every file when inotify cannot be had at all.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <vector>

#include "common/unique_fd.hpp"
#include "storage/atomic_file.hpp"

namespace dovrenik {

class FileWatch {
  public:
    // The files' state now is the state the first wait() compares with.
    explicit FileWatch(std::vector<std::filesystem::path> files);
    FileWatch(const FileWatch&) = delete;
    FileWatch& operator=(const FileWatch&) = delete;

    // Blocks until one or more of the files differ from what they were at the last answer
    // (or at construction) and answers their indexes in the list, ascending. The writes of
    // one burst (a store writes its item file, then its index) are answered once: the
    // files are compared only when their folders have been quiet for `settle`.
    std::vector<std::size_t> wait();

    static constexpr std::chrono::milliseconds settle{30};
    static constexpr std::chrono::milliseconds look_again{500};

  private:
    struct Folder {
        std::filesystem::path path;
        int watch = -1;  // the inotify watch, -1 while there is none
    };

    void watch_missing_folders();
    // Reads every event waiting (dropping the watches of folders that went); true when
    // there was one.
    bool drain();
    bool any_unwatched() const;
    std::vector<std::size_t> changed_files();

    std::vector<std::filesystem::path> files_;
    std::vector<atomic_file::FileStamp> stamps_;
    std::vector<Folder> folders_;
    UniqueFd inotify_;
};

}  // namespace dovrenik
