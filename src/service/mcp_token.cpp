/*
 * Reads, creates, stores and compares the access token. get() and known() share one mutex and
 * `fixed_`: whichever first obtains a token sets it, and later calls answer from memory without
 * touching the file. Both read through read_token_file, which answers none for a file it cannot
 * read or accept; only get() then makes a new token. Storing it is best effort, so a failed write
 * goes unreported and the process keeps the token it made.
 */
#include "service/mcp_token.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "common/text.hpp"
#include "common/unique_fd.hpp"
#include "storage/schema.hpp"

namespace dovrenik::mcp {

namespace {

constexpr std::size_t kReadLimit = 64 * 1024;  // a token file is one line; more is not ours

// Only a regular file of this user counts; one that others could read is narrowed first.
bool is_own_regular_file(int descriptor) {
    struct stat status {};
    // The open descriptor is examined, not the path, so the answer holds for the very file that is
    // read or written even if the path is changed meanwhile.
    if (::fstat(descriptor, &status) != 0) return false;
    if (!S_ISREG(status.st_mode) || status.st_uid != ::geteuid()) return false;
    // 077 covers the group and other bits: mode 0644 leaves 044, so the file is set to 0600, and
    // it is refused if that fails.
    if ((status.st_mode & 077) != 0 && ::fchmod(descriptor, 0600) != 0) return false;
    return true;
}

std::optional<std::string> read_token_file(const std::filesystem::path& path) {
    // O_NONBLOCK keeps the open from waiting on a FIFO, which the regular-file check then refuses.
    UniqueFd file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (!file.valid() || !is_own_regular_file(file.get())) return std::nullopt;
    std::string text;
    char buffer[4096];
    for (;;) {
        ssize_t count = ::read(file.get(), buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return std::nullopt;
        if (count == 0) break;
        text.append(buffer, static_cast<std::size_t>(count));
        // Checked after each block, so at most one buffer beyond the limit is ever held.
        if (text.size() > kReadLimit) return std::nullopt;
    }
    if (!text::is_valid_utf8(text)) return std::nullopt;
    std::string_view trimmed = text::trim_white_space(text);
    if (trimmed.empty()) return std::nullopt;
    // `trimmed` points into the local `text`, so the bytes are copied out before it goes away.
    return std::string(trimmed);
}

// The folder that holds the file: created 0700, and narrowed to 0700 when it is ours and
// wider. The folders above it keep the default mode.
bool prepare_folder(const std::filesystem::path& folder) {
    std::error_code error;
    // The error is not looked at here: if the parents are missing, the mkdir below fails and
    // reports it.
    if (folder.has_parent_path()) std::filesystem::create_directories(folder.parent_path(), error);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat status {};
    // mkdir also answers EEXIST for a file or a link; lstat does not follow links, so only a real
    // directory gets through.
    if (::lstat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) return false;
    if (status.st_uid == ::geteuid() && (status.st_mode & 077) != 0) {
        if (::chmod(folder.c_str(), 0700) != 0) return false;
    }
    return true;
}

void store_token_file(const std::filesystem::path& path, std::string_view token) {
    if (!prepare_folder(path.parent_path())) return;
    // Not truncated at open: a file that is not ours must stay as it is.
    UniqueFd file(
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600));
    if (!file.valid() || !is_own_regular_file(file.get())) return;
    // The mode is set and the old content dropped before the first token byte is written; without
    // the truncation, a longer old text would leave its tail behind the new token.
    if (::fchmod(file.get(), 0600) != 0 || ::ftruncate(file.get(), 0) != 0) return;
    std::size_t written = 0;
    while (written < token.size()) {
        ssize_t count = ::write(file.get(), token.data() + written, token.size() - written);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return;
        // write may take only part of the data, so the next round continues from here.
        written += static_cast<std::size_t>(count);
    }
}

}  // namespace

std::optional<std::filesystem::path> McpToken::token_file_path() {
    std::filesystem::path data_home;
    // An unset, empty or relative value is passed over, so XDG_DATA_HOME=data falls through to
    // HOME.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && xdg[0] == '/') {
        data_home = xdg;
    } else if (const char* home = std::getenv("HOME"); home && home[0] == '/') {
        data_home = std::filesystem::path(home) / ".local" / "share";
    } else {
        return std::nullopt;
    }
    return data_home / "dovrenik" / "mcp-token.txt";
}

std::optional<std::string> McpToken::known() {
    std::lock_guard lock(mutex_);
    if (!fixed_) {
        auto path = token_file_path();
        if (!path) return std::nullopt;
        auto stored = read_token_file(*path);
        // `fixed_` stays false here, so a later call looks at the file again and get() can still
        // make a token.
        if (!stored) return std::nullopt;
        token_ = std::move(*stored);
        fixed_ = true;
    }
    return token_;
}

// The reference stays valid without the lock because `token_` is not assigned again once `fixed_`
// is set; it must not outlive this object.
const std::string& McpToken::get() {
    std::lock_guard lock(mutex_);
    if (!fixed_) {
        auto path = token_file_path();
        // No usable folder and no acceptable file end the same way, with a new token; without a
        // folder it lives in memory only.
        if (auto stored = path ? read_token_file(*path) : std::nullopt) {
            token_ = std::move(*stored);
        } else {
            token_ = new_uuid();
            if (path) store_token_file(*path, token_);
        }
        fixed_ = true;
    }
    return token_;
}

bool tokens_match(std::string_view stored, std::string_view presented) {
    unsigned char accumulator = 0;
    for (std::size_t i = 0; i < stored.size(); ++i) {
        unsigned char other = i < presented.size() ? static_cast<unsigned char>(presented[i]) : 0;
        // Differences are gathered with OR instead of ending the loop. Stored "ab" against "abc"
        // leaves 0 here, and the length comparison is what rejects it.
        accumulator |= static_cast<unsigned char>(static_cast<unsigned char>(stored[i]) ^ other);
    }
    // Lengths are compared after the walk so that a short guess costs the same time.
    return accumulator == 0 && stored.size() == presented.size();
}

}  // namespace dovrenik::mcp
