#include "platform/system/path_guard.hpp"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "common/text.hpp"
#include "common/unique_fd.hpp"

namespace dovrenik::path_guard {
namespace fs = std::filesystem;
namespace {

// A large read answers a stop within one chunk.
constexpr std::size_t read_chunk_bytes = 1 << 20;

bool has_dot_dot_component(std::string_view path) {
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        if (path.substr(start, end - start) == "..") return true;
        start = end + 1;
    }
    return false;
}

std::optional<fs::path> resolved_real_path(const fs::path& path) {
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr),
                                                         &std::free);
    if (!resolved) return std::nullopt;
    return fs::path(resolved.get());
}

// The path as the process would open it: relative paths against the working directory.
std::optional<fs::path> absolute_form(std::string_view text) {
    fs::path path{std::string(text)};
    if (path.is_absolute()) return path;
    std::error_code error;
    fs::path working = fs::current_path(error);
    if (error) return std::nullopt;
    return working / path;
}

// The real path of `path`, links resolved, also when its last parts do not exist yet:
// the deepest existing ancestor is resolved and the missing rest (which holds no link,
// since it does not exist) appended.
std::optional<fs::path> real_form(const fs::path& path) {
    std::vector<fs::path> missing;
    fs::path existing = path;
    while (true) {
        if (auto real = resolved_real_path(existing)) {
            fs::path result = *real;
            for (auto part = missing.rbegin(); part != missing.rend(); ++part) result /= *part;
            return result;
        }
        if (errno != ENOENT || !existing.has_relative_path()) return std::nullopt;
        missing.push_back(existing.filename());
        existing = existing.parent_path();
    }
}

// Component by component; home itself counts as under it.
bool lies_under(const fs::path& path, const fs::path& home) {
    auto part = path.begin();
    for (const fs::path& home_part : home) {
        if (home_part.empty()) continue;  // a trailing separator
        if (part == path.end() || *part != home_part) return false;
        ++part;
    }
    return true;
}

// What an open descriptor really names, as the kernel sees it.
std::optional<fs::path> descriptor_path(int descriptor) {
    std::error_code error;
    fs::path target =
        fs::read_symlink(fs::path("/proc/self/fd") / std::to_string(descriptor), error);
    if (error) return std::nullopt;
    return target;
}

bool writes_fully(int descriptor, std::string_view content) {
    while (!content.empty()) {
        const ssize_t written = ::write(descriptor, content.data(), content.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        content.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

}  // namespace

std::optional<fs::path> home_directory() {
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
        return fs::path(home);
    }
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
        found == nullptr || found->pw_dir == nullptr || found->pw_dir[0] != '/') {
        return std::nullopt;
    }
    return fs::path(found->pw_dir);
}

PathGuard::PathGuard(std::optional<fs::path> home) {
    if (home) real_home_ = resolved_real_path(*home);
}

bool PathGuard::permits(std::string_view path, Access access) const {
    if (!real_home_ || path.empty()) return false;
    if (path.find('\0') != std::string_view::npos || has_dot_dot_component(path)) return false;
    const std::optional<fs::path> absolute = absolute_form(path);
    if (!absolute) return false;
    if (access == Access::Write) {
        // Never through a link at the last component, wherever it points.
        struct stat status {};
        if (::lstat(absolute->c_str(), &status) == 0 && S_ISLNK(status.st_mode)) return false;
    }
    const std::optional<fs::path> real = real_form(*absolute);
    return real && lies_under(*real, *real_home_);
}

ReadOutcome PathGuard::read_text(std::string_view path, std::size_t max_bytes,
                                 const StopCheck& should_stop) const {
    if (!permits(path, Access::Read)) return {Outcome::Refused, {}};
    const std::optional<fs::path> real = resolved_real_path(*absolute_form(path));
    if (!real) return {};
    // The resolved path holds no link any more; O_NOFOLLOW keeps a link swapped in since
    // from being followed, and O_NONBLOCK keeps a FIFO from holding the run.
    UniqueFd file(::open(real->c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
    if (!file.valid()) return {};
    const std::optional<fs::path> opened = descriptor_path(file.get());
    if (!opened || !lies_under(*opened, *real_home_)) return {Outcome::Refused, {}};
    struct stat status {};
    if (::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) return {};
    if (static_cast<std::uintmax_t>(status.st_size) > max_bytes) return {Outcome::TooLarge, {}};
    std::string content;
    content.reserve(static_cast<std::size_t>(status.st_size));
    std::vector<char> chunk(read_chunk_bytes);
    while (true) {
        if (should_stop && should_stop()) return {Outcome::Stopped, {}};
        const ssize_t count = ::read(file.get(), chunk.data(), chunk.size());
        if (count < 0) {
            if (errno == EINTR) continue;
            return {};
        }
        if (count == 0) break;
        // The file may have grown since it was measured.
        if (static_cast<std::size_t>(count) > max_bytes - content.size()) {
            return {Outcome::TooLarge, {}};
        }
        content.append(chunk.data(), static_cast<std::size_t>(count));
    }
    if (!text::is_valid_utf8(content)) return {};
    return {Outcome::Done, std::move(content)};
}

Outcome PathGuard::write_text(std::string_view path, std::string_view content) const {
    if (!permits(path, Access::Write)) return Outcome::Refused;
    const fs::path absolute = *absolute_form(path);
    const fs::path name = absolute.filename();
    if (name.empty() || name == ".") return Outcome::Failed;
    const std::optional<fs::path> parent = resolved_real_path(absolute.parent_path());
    if (!parent) return Outcome::Failed;
    UniqueFd folder(::open(parent->c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!folder.valid()) return Outcome::Failed;
    // The folder actually opened must still be under home (a link swapped into the path
    // since the check would show here).
    const std::optional<fs::path> opened = descriptor_path(folder.get());
    if (!opened || !lies_under(*opened, *real_home_)) return Outcome::Refused;
    UniqueFd file(::openat(
        folder.get(), name.c_str(),
        O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0666));
    if (!file.valid()) return errno == ELOOP ? Outcome::Refused : Outcome::Failed;
    struct stat status {};
    if (::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) return Outcome::Failed;
    if (!writes_fully(file.get(), content)) return Outcome::Failed;
    return file.close() == 0 ? Outcome::Done : Outcome::Failed;
}

bool is_safe_path(std::string_view path) {
    return PathGuard(home_directory()).permits(path, Access::Read);
}

}  // namespace dovrenik::path_guard
