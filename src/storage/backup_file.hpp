#pragma once
// File steps of the backup: the document is written beside the chosen path and renamed
// over it (so a failed write never destroys an earlier backup), and a recovery copy is
// written under a name of its own. A backup is read like every stored file, through
// atomic_file::read_bounded.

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
//
// The writer holds an exclusive lock on its sibling from before its first byte until the
// rename, so a sibling that begins with `head` and that no one holds was left by a writer
// that was killed. Such siblings in the folder, of any name, are removed first, one line
// each on standard error; a file of that pattern that is not the user's own regular file,
// or that holds anything else, is left alone.
Status write_replacing(const std::filesystem::path& target, std::string_view bytes,
                       std::string_view head);

// Writes `bytes` to a new file "{prefix}XXXXXX{suffix}" in `folder` that did not exist
// before (mode 0600) and flushes it. Answers its path; the error is the system's text.
Result<std::filesystem::path> write_new_file(const std::filesystem::path& folder,
                                             std::string_view prefix, std::string_view suffix,
                                             std::string_view bytes);

}  // namespace dovrenik::backup
