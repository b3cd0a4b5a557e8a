#pragma once
// Text files that scripts read and write, kept inside the user's home folder by the real
// path: relative paths are taken against the working directory, symbolic links are
// resolved before the bound is checked, and a write never follows a link at its last
// component. A ".." component and a NUL byte are refused outright.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace dovrenik::path_guard {

enum class Access { Read, Write };

enum class Outcome {
    Done,
    Refused,   // outside home, "..", NUL, or a link where none may be
    Failed,    // missing, unreadable, not a regular file, invalid UTF-8, a failed write
    TooLarge,  // a read of more bytes than its limit
    Stopped,   // a read given up because its caller asked to stop
};

// Asked between the chunks of a read; true gives the read up.
using StopCheck = std::function<bool()>;

struct ReadOutcome {
    Outcome outcome = Outcome::Failed;
    std::string content;
};

// The home folder as this process knows it: $HOME when absolute, else the password
// database; none when neither gives one.
std::optional<std::filesystem::path> home_directory();

class PathGuard {
  public:
    // `home` none: every path is refused.
    explicit PathGuard(std::optional<std::filesystem::path> home);

    // Whether the path, as it now stands on disk, may be used for `access`.
    bool permits(std::string_view path, Access access) const;

    // The whole file as UTF-8 text, read in chunks: a file over `max_bytes` is refused
    // before any of it is read (or as soon as it has grown past the limit), and
    // `should_stop` is asked between chunks.
    ReadOutcome read_text(std::string_view path,
                          std::size_t max_bytes = std::numeric_limits<std::size_t>::max(),
                          const StopCheck& should_stop = {}) const;
    // Creates or truncates the file (mode 0666 before the umask); no folder is created.
    Outcome write_text(std::string_view path, std::string_view content) const;

  private:
    std::optional<std::filesystem::path> real_home_;
};

// Whether `path` may be read, bounded by the home folder as it is now.
bool is_safe_path(std::string_view path);

}  // namespace dovrenik::path_guard
