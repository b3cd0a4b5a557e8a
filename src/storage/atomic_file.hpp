#pragma once
// File steps shared by the stores: the rename write (a temporary sibling, flushed to disk,
// then renamed over the target), whole-file reads, and moving an unparsable file aside
// before a write would replace it.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "common/unique_fd.hpp"

namespace dovrenik::atomic_file {

// What a failed rename leaves and how its message is formed. The macro and script files
// and their indexes remove the temporary sibling and put the system's text into the
// message ("...: {text}"); images remove it and carry the system error as the cause; the
// other JSON files keep the sibling and carry the system error as the cause.
enum class RenameFailure {
    RemoveTemporaryAndAppendText,
    RemoveTemporaryWithCause,
    KeepTemporaryWithCause,
};

struct WriteMessages {
    std::string_view write_failed;   // the temporary sibling cannot be written
    std::string_view rename_failed;  // without ": {}"; it is added when the text is appended
    RenameFailure on_rename_failure = RenameFailure::KeepTemporaryWithCause;
};

// Every file the stores write is readable and writable by its owner only.
inline constexpr unsigned kPrivateFileMode = 0600;

// Writes `bytes` whole to the open `descriptor` (retrying interrupted writes), flushes it
// to disk and closes it; answers 0 or the errno of the failing step.
int fill_and_close(UniqueFd& descriptor, std::string_view bytes);
// The same without the close, for a writer that keeps the descriptor (and a lock on it).
int fill_and_flush(const UniqueFd& descriptor, std::string_view bytes);

// The sibling that a write goes through: the target's name with ".tmp" added, so that
// "index.json" becomes "index.json.tmp".
std::filesystem::path temporary_sibling(const std::filesystem::path& target);

// Flushes the folder that holds `file` to disk, so that a rename or removal made in it
// survives a power cut. Failures are ignored: the change itself has been made.
void sync_folder_of(const std::filesystem::path& file);

// Writes `bytes` whole to the temporary sibling (created or truncated, mode 0600), flushes
// it to disk, renames it over `target` and flushes the folder. A failure of the write answers
// messages.write_failed with the system error as cause (the sibling may remain); a failure of the
// rename is answered as messages.on_rename_failure says. `target` is untouched by every failure.
Status write_file(const std::filesystem::path& target, std::string_view bytes,
                  const WriteMessages& messages);

// Who a file is and when it last changed, to notice a replacement by another process (a
// rename write gives a new inode, an edit in place a new time or size). A file whose
// status cannot be read has the empty stamp.
struct FileStamp {
    bool exists = false;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modified_seconds = 0;
    std::int64_t modified_nanoseconds = 0;
    bool operator==(const FileStamp&) const = default;
};
FileStamp file_stamp(const std::filesystem::path& path);

// The two halves of write_file, for a writer that replaces many files of one folder and
// flushes the folder once: the temporary sibling written, flushed and closed (0 or the
// errno of the failing step), then renamed over `target` (the rename failure as
// write_file answers it), without flushing the folder.
int write_temporary(const std::filesystem::path& target, std::string_view bytes);
// The same write in two steps, for many files at once: written with its write-back
// started but not awaited, then (after the others have been written too) flushed to disk.
// Each answers 0 or the errno of the failing step; only a flushed file may be renamed.
int write_temporary_unflushed(const std::filesystem::path& target, std::string_view bytes);
int flush_temporary(const std::filesystem::path& target);
Status rename_temporary(const std::filesystem::path& target, const WriteMessages& messages);
// The error of a failed rename of the temporary sibling over `target`, formed (and the
// sibling removed) as `messages` say.
Error rename_failed(const std::filesystem::path& target, const WriteMessages& messages,
                    int error_number);
// Removes the temporary sibling of `target` when it is a regular file: what a write that
// failed left there. Anything else at that name is left alone.
void discard_temporary(const std::filesystem::path& target);

// Whether the status of `path` can be read; the stores treat anything else as missing.
bool status_readable(const std::filesystem::path& path);
// Whether `path` names a regular file (following symbolic links).
bool is_regular_file(const std::filesystem::path& path);

// What reading one file gave: its bytes, or why it was refused.
struct BoundedRead {
    enum class Outcome {
        Read,        // `bytes` holds the whole file
        NoStatus,    // the file's status cannot be read (it is missing)
        NotRegular,  // a folder, pipe, device or socket
        TooLarge,    // more than the limit; `size` is what was seen
        ReadFailed,  // opening or reading failed
    };
    Outcome outcome = Outcome::Read;
    std::string bytes;
    std::uint64_t size = 0;
    // For every outcome but Read, the text to answer: the system's (also "Is a directory"
    // for a folder), or for a special file or one beyond the limit a text of ours that
    // names the file.
    Error error;
};

// Reads a regular file (symbolic links followed) whole, and never more than `limit` + 1
// bytes of it. The file is opened without blocking and looked at again through the open
// descriptor, so neither a pipe nor a device nor a path swapped for one meanwhile can make
// the read wait or grow without bound; a regular file whose size is beyond the limit is
// refused before anything is read.
BoundedRead read_bounded(const std::filesystem::path& path, std::uint64_t limit);

// The whole file as text, read as read_bounded does; the error is BoundedRead::error, or
// "Invalid UTF-8 text" when the bytes are not UTF-8.
Result<std::string> read_text(const std::filesystem::path& path, std::uint64_t limit);
// The whole file as bytes, read as read_bounded does; the error is BoundedRead::error.
Result<std::vector<std::uint8_t>> read_bytes(const std::filesystem::path& path,
                                             std::uint64_t limit);

// The error for a failed system call: its text, e.g. "Is a directory".
Error system_error(int error_number);

// Before a write replaces `file`: when it is a regular file whose content cannot be read
// as UTF-8 text within `limit` or is refused by `parses`, move it aside (below) so that
// nothing the user had is lost. Anything else (no file, a folder, a pipe or a device) is
// left for the write to meet. The error is move_aside's.
Status preserve_unparsable(const std::filesystem::path& file, std::uint64_t limit,
                           std::string_view diagnostic_prefix,
                           const std::function<bool(std::string_view)>& parses);

// Renames `file` to a free sibling "{name}.bad-{UTC stamp}" (e.g.
// "settings.json.bad-20261216T062132Z") and prints one line to standard error,
// "{diagnostic_prefix}解析できないファイルを退避しました: {new path}". Answers the new path;
// on failure the file stays where it is and the error is
// "解析できないファイルの退避に失敗しました" with the system error as cause.
Result<std::filesystem::path> move_aside(const std::filesystem::path& file,
                                         std::string_view diagnostic_prefix);

}  // namespace dovrenik::atomic_file
