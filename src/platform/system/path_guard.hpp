#pragma once
// Text files that scripts read and write, kept inside the user's home folder by the real
// path: relative paths are taken against the working directory, symbolic links are
// resolved before the bound is checked, and a write never follows a link at its last
// component. A ".." component and a NUL byte are refused outright.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace dovrenik::path_guard {

enum class Access { Read, Write };

enum class Outcome {
    Done,
    Refused,  // outside home, "..", NUL, or a link where none may be
    Failed,   // missing, unreadable, not a regular file, invalid UTF-8, a failed write
};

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

    // The whole file as UTF-8 text.
    ReadOutcome read_text(std::string_view path) const;
    // Creates or truncates the file (mode 0666 before the umask); no folder is created.
    Outcome write_text(std::string_view path, std::string_view content) const;

  private:
    std::optional<std::filesystem::path> real_home_;
};

// Whether `path` may be read, bounded by the home folder as it is now.
bool is_safe_path(std::string_view path);

}  // namespace dovrenik::path_guard
