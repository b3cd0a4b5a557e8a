#pragma once
// File steps of the backup: the document is written beside the chosen path and renamed
// over it (so a failed write never destroys an earlier backup), a recovery copy is written
// under a name of its own, and a backup is read only from a regular file and never beyond
// a byte limit, whatever the file does while it is read.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace dovrenik::backup {

// Writes `bytes` to a new sibling of `target` (".{name}.XXXXXX.tmp" in the same folder),
// flushes it, and renames it over `target`; the sibling is removed on every failure. A
// symbolic link at `target` is followed, so the file it names is the one replaced. The
// error is the system's text.
Status write_replacing(const std::filesystem::path& target, std::string_view bytes);

// Writes `bytes` to a new file "{prefix}XXXXXX{suffix}" in `folder` that did not exist
// before (mode 0600) and flushes it. Answers its path; the error is the system's text.
Result<std::filesystem::path> write_new_file(const std::filesystem::path& folder,
                                             std::string_view prefix, std::string_view suffix,
                                             std::string_view bytes);

// What reading a backup file gives: the text, or why it was refused.
struct BoundedRead {
    enum class Outcome {
        Read,        // `text` holds the whole file (not yet checked as UTF-8)
        NoStatus,    // the file's metadata cannot be read
        NotRegular,  // a folder, pipe, device or socket
        TooLarge,    // more than `limit` bytes; `size` is what was seen
        ReadFailed,  // opening or reading failed; `error` has the system's text
    };
    Outcome outcome = Outcome::Read;
    std::string text;
    std::uint64_t size = 0;
    Error error;
};

// Reads at most limit + 1 bytes from a regular file (links followed). The descriptor is
// opened without blocking and checked again, so a path swapped for a pipe after the first
// check cannot make the read wait or grow without bound.
BoundedRead read_bounded(const std::filesystem::path& path, std::uint64_t limit);

}  // namespace dovrenik::backup
