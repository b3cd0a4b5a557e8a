/*
 * Writes backup files through randomly named files made by mkstemps. A replacing write first
 * clears siblings abandoned in the folder, then locks its own sibling, fills and flushes it, and
 * renames it over the destination. The lock and the document's opening text together tell a live
 * sibling from an abandoned one, so the lock must be held from before the first byte until after
 * the rename. A second entry point creates a new file and replaces nothing.
 */
#include "storage/backup_file.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <system_error>

#include <fmt/core.h>

#include "common/unique_fd.hpp"
#include "storage/atomic_file.hpp"
#include "storage/storage_paths.hpp"

namespace dovrenik::backup {
namespace {

using atomic_file::fill_and_close;

// A file name that mkstemps fills in: `folder`/`prefix`XXXXXX`suffix`.
std::string unique_template(const std::filesystem::path& folder, std::string_view prefix,
                            std::string_view suffix) {
    // `prefix` must not begin with a slash, or the path join would drop `folder`. The six X must
    // stand directly before the suffix, where mkstemps looks for them.
    std::string name = (folder / std::string(prefix)).string();
    name += "XXXXXX";
    name += suffix;
    return name;
}

constexpr std::string_view kSiblingSuffix = ".tmp";

// ".{name}.XXXXXX.tmp", the random part as mkstemps makes it.
bool is_sibling_name(std::string_view name) {
    constexpr std::size_t random_length = 6;
    if (!name.starts_with('.') || !name.ends_with(kSiblingSuffix)) return false;
    // ".backup.json.a1B2c3.tmp" gives the stem "backup.json.a1B2c3". For the bare name ".tmp" the
    // count wraps around, substr gives "tmp", and the length test below rejects it.
    const std::string_view stem = name.substr(1, name.size() - 1 - kSiblingSuffix.size());
    // Eight characters are the least: one of the name, the dot and six random ones. The length is
    // tested first so that the index cannot wrap; in the 18-character stem above it is 11, the
    // last dot.
    if (stem.size() < random_length + 2 || stem[stem.size() - random_length - 1] != '.') {
        return false;
    }
    const std::string_view random = stem.substr(stem.size() - random_length);
    return std::all_of(random.begin(), random.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    });
}

// Whether the open file is a sibling abandoned by its writer: the user's own regular
// file, not locked by anyone, beginning with `head`.
bool is_abandoned(int descriptor, std::string_view head) {
    struct stat status {};
    // A sibling that another export has just created but not yet locked is still empty, so the
    // size test keeps it from being taken for abandoned.
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) ||
        status.st_uid != ::geteuid() || static_cast<std::uint64_t>(status.st_size) < head.size()) {
        return false;
    }
    // Does not wait: a lock held elsewhere means the writer is still at work. When the answer is
    // true, the lock stays with the caller's descriptor while it removes the file.
    if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) return false;
    std::string start(head.size(), '\0');
    return ::pread(descriptor, start.data(), start.size(), 0) ==
               static_cast<ssize_t>(start.size()) &&
           start == head;
}

void remove_abandoned_siblings(const std::filesystem::path& folder, std::string_view head) {
    // Each file starts with an empty head, so without this the content test would match them all.
    if (head.empty()) return;
    UniqueFd directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory.get() < 0) return;
    auto names = storage_paths::entry_names(folder);
    if (!names) return;
    for (const std::string& name : *names) {
        if (!is_sibling_name(name)) continue;
        // The open and the removal both go through `directory`, so they act in the same folder
        // even if its path is renamed meanwhile.
        UniqueFd file(::openat(directory.get(), name.c_str(),
                               O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
        // A file that cannot be opened or does not qualify is passed over; the clean-up never
        // makes the export fail.
        if (file.get() < 0 || !is_abandoned(file.get(), head)) continue;
        // Removed while its lock is held, so two exports that meet it do not both count it.
        if (::unlinkat(directory.get(), name.c_str(), 0) != 0) continue;
        fmt::print(stderr, "[export_data] 書きかけのまま残っていたバックアップを削除しました: {}\n",
                   (folder / name).string());
    }
}

}  // namespace

Status write_replacing(const std::filesystem::path& target, std::string_view bytes,
                       std::string_view head) {
    std::filesystem::path destination = target;
    std::error_code ignored;
    // A rename over a link would replace the link itself, so the file it leads to becomes the
    // destination. If it cannot be resolved, `target` is used as given.
    if (std::filesystem::is_symlink(target, ignored)) {
        auto resolved = std::filesystem::weakly_canonical(target, ignored);
        if (!ignored) destination = resolved;
    }
    const std::filesystem::path folder =
        destination.has_parent_path() ? destination.parent_path() : std::filesystem::path(".");
    remove_abandoned_siblings(folder, head);
    // The sibling lies in the destination's own folder because rename cannot cross file systems.
    // For "backup.json" the prefix is ".backup.json.", the form is_sibling_name looks for.
    const std::string prefix = "." + destination.filename().string() + ".";
    std::string name = unique_template(folder, prefix, kSiblingSuffix);
    // mkstemps writes the random part into `name` itself, so from here on it is the real path. The
    // suffix length tells it where the X end.
    UniqueFd descriptor(::mkstemps(name.data(), static_cast<int>(kSiblingSuffix.size())));
    if (descriptor.get() < 0) return atomic_file::system_error(errno);
    // Taken before anything is written, so that a sibling holding the head without its lock
    // is one whose writer has gone; the lock ends when the descriptor is closed, after the
    // rename.
    int error_number = ::flock(descriptor.get(), LOCK_EX) == 0 ? 0 : errno;
    // Each step runs only if those before it succeeded, so `error_number` keeps the first failure
    // and a partly written sibling is never renamed.
    if (error_number == 0) error_number = atomic_file::fill_and_flush(descriptor, bytes);
    if (error_number == 0 && ::rename(name.c_str(), destination.c_str()) != 0) {
        error_number = errno;
    }
    if (error_number != 0) {
        ::unlink(name.c_str());
        return atomic_file::system_error(error_number);
    }
    descriptor.reset();
    atomic_file::sync_folder_of(destination);
    return {};
}

// Never replaces a file, as mkstemps creates only a name that is free. The bytes are flushed and
// the file closed before its path is answered; on failure the partial file is removed.
Result<std::filesystem::path> write_new_file(const std::filesystem::path& folder,
                                             std::string_view prefix, std::string_view suffix,
                                             std::string_view bytes) {
    std::string name = unique_template(folder, prefix, suffix);
    UniqueFd descriptor(::mkstemps(name.data(), static_cast<int>(suffix.size())));
    if (descriptor.get() < 0) return atomic_file::system_error(errno);
    if (int error_number = fill_and_close(descriptor, bytes); error_number != 0) {
        ::unlink(name.c_str());
        return atomic_file::system_error(error_number);
    }
    return std::filesystem::path(name);
}

}  // namespace dovrenik::backup
