/*
 * Replaces, reads and sets aside whole files, keeping a target's old content until the new bytes
 * are complete. A write fills a sibling with a fixed name, flushes it, renames it over the target
 * and then flushes the folder; a rename before the first flush could expose a file whose bytes are
 * not yet on disk. The steps can also be called singly by a writer that batches many files. Reads
 * share one routine that checks the file by path, then again through the open descriptor.
 * Low-level steps answer 0 or an errno, which the outer ones turn into an Error.
 */
#include "storage/atomic_file.hpp"

#include "common/text.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <system_error>
#include <utility>

#include <fmt/core.h>

namespace dovrenik::atomic_file {

namespace {

// The unit of the size message, which rounds down: a limit of 5,242,880 bytes reads as 5MB, one
// below 1,048,576 as 0MB.
constexpr std::uint64_t kMebibyte = 1'048'576;

// Loops because write may take fewer bytes than offered: if 4 of 10 are taken, the cursor moves by
// 4 and the next call offers the remaining 6. Empty input makes no call and answers 0.
int write_all(int descriptor, std::string_view bytes) {
    const char* cursor = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        ssize_t written = ::write(descriptor, cursor, left);
        if (written < 0) {
            // A signal arrived before any byte was taken, so the same range is offered again.
            if (errno == EINTR) continue;
            return errno;
        }
        cursor += written;
        left -= static_cast<std::size_t>(written);
    }
    return 0;
}

// Writes, flushes to disk and closes; answers 0 or the errno of the failing step. The file
// is made owner-only, also when a sibling left by an earlier failure was wider: the store
// holds recorded keystrokes.
int open_temporary(const std::filesystem::path& path, UniqueFd& descriptor) {
    // Never through a link, and never waiting on a pipe put there in its place: the name
    // is the store's own, and what is not a regular file there is not its file.
    descriptor = UniqueFd(::open(
        path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY,
        kPrivateFileMode));
    // A symbolic link at the name fails here with ELOOP, and a pipe that nobody reads with ENXIO.
    if (descriptor.get() < 0) return errno;
    // Asks the descriptor, not the path, so the answer is about the very file that will be
    // written.
    struct stat status {};
    if (::fstat(descriptor.get(), &status) != 0) return errno;
    if (!S_ISREG(status.st_mode)) return EINVAL;
    // The mode given to open counts only for a file it creates; one that already existed keeps its
    // old mode until this call. It comes before any byte is written.
    if (::fchmod(descriptor.get(), kPrivateFileMode) != 0) return errno;
    return 0;
}

int write_flushed(const std::filesystem::path& path, std::string_view bytes) {
    UniqueFd descriptor;
    // On an error the descriptor may already be open, for example after EINVAL for a special file;
    // it stays with the local UniqueFd and nothing is written.
    if (int error_number = open_temporary(path, descriptor); error_number != 0) {
        return error_number;
    }
    return fill_and_close(descriptor, bytes);
}

// How the file's bytes are held: a string for text, a vector for images.
template <typename Container>
struct ReadInto {
    BoundedRead::Outcome outcome = BoundedRead::Outcome::Read;
    Container content;
    // The size from the last status looked at, raised to the bytes seen when the file outgrew the
    // limit. It can differ from content.size() if the file changed while it was read.
    std::uint64_t size = 0;
    Error error;
};

Error not_regular_error(const std::filesystem::path& path, mode_t mode) {
    // A folder is the one special file the system has a text for, and it is the one the
    // stores have always answered with it.
    if (S_ISDIR(mode)) return system_error(EISDIR);
    return Error(fmt::format("通常のファイルではないため読み込めません: {}", path.string()));
}

Error too_large_error(const std::filesystem::path& path, std::uint64_t limit) {
    return Error(fmt::format("ファイルが上限（{}MB）を超えているため読み込めません: {}",
                             limit / kMebibyte, path.string()));
}

// The one routine behind read_bounded, read_text and read_bytes. It refuses by status first, reads
// up to one byte past the limit, and trims the buffer to what arrived. `limit` must be below the
// largest 64-bit value, because one is added to it.
template <typename Container>
ReadInto<Container> read_into(const std::filesystem::path& path, std::uint64_t limit) {
    using Outcome = BoundedRead::Outcome;
    ReadInto<Container> read;
    // Drops a partly filled buffer so that no refusal carries content, but keeps `size`. It moves
    // `read` out, so its result has to be returned at once.
    const auto refuse = [&](Outcome outcome, Error&& error) {
        read.outcome = outcome;
        read.error = std::move(error);
        read.content = Container();
        return std::move(read);
    };
    // Whether `status` is of a regular file within the limit.
    const auto acceptable = [&](const struct stat& status) {
        // `size` is set only for a regular file, as st_size says nothing useful about a pipe or
        // device. A file of exactly `limit` bytes is accepted.
        if (!S_ISREG(status.st_mode)) return false;
        read.size = static_cast<std::uint64_t>(status.st_size);
        return read.size <= limit;
    };
    // The look by path comes before the open, so a special file already there is refused without
    // being opened.
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return refuse(Outcome::NoStatus, system_error(errno));
    if (!acceptable(status)) {
        // Only two things make `acceptable` fail, so a regular file here must be too large.
        return S_ISREG(status.st_mode)
                   ? refuse(Outcome::TooLarge, too_large_error(path, limit))
                   : refuse(Outcome::NotRegular, not_regular_error(path, status.st_mode));
    }
    UniqueFd descriptor(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (descriptor.get() < 0) return refuse(Outcome::ReadFailed, system_error(errno));
    // The path may have been swapped for something else between the two looks.
    if (::fstat(descriptor.get(), &status) != 0) {
        return refuse(Outcome::ReadFailed, system_error(errno));
    }
    if (!acceptable(status)) {
        return S_ISREG(status.st_mode)
                   ? refuse(Outcome::TooLarge, too_large_error(path, limit))
                   : refuse(Outcome::NotRegular, not_regular_error(path, status.st_mode));
    }
    // One byte beyond the limit shows a file that grew while it was read; one spare byte
    // beyond the size lets its end show without growing the buffer.
    const std::uint64_t capacity = limit + 1;
    // With a size of 100 and a limit of 1000 the buffer is 101 bytes: the first read can bring
    // 100, and the next has one byte of room in which to answer 0 for the end. An empty file gets
    // one byte.
    read.content.resize(static_cast<std::size_t>(std::min(capacity, read.size + 1)));
    std::size_t filled = 0;
    while (filled < capacity) {
        // Reached when the file grew after its status was taken. A full buffer of 101 bytes
        // becomes 65,738, or `capacity` if that is less. Without more room, read would be asked
        // for 0 bytes and its 0 would pass for the end of the file.
        if (filled == read.content.size()) {
            read.content.resize(static_cast<std::size_t>(
                std::min<std::uint64_t>(capacity, read.content.size() * 2 + 65536)));
        }
        ssize_t count =
            ::read(descriptor.get(), reinterpret_cast<char*>(read.content.data()) + filled,
                   read.content.size() - filled);
        if (count < 0) {
            if (errno == EINTR) continue;
            return refuse(Outcome::ReadFailed, system_error(errno));
        }
        if (count == 0) break;
        filled += static_cast<std::size_t>(count);
    }
    // True only when the loop stopped at `capacity`, which is limit + 1; a file that ended at
    // exactly `limit` passes.
    if (filled > limit) {
        read.size = std::max<std::uint64_t>(read.size, filled);
        return refuse(Outcome::TooLarge, too_large_error(path, limit));
    }
    // Cuts off the spare bytes, which would otherwise end up as zeros after the content.
    read.content.resize(filled);
    return read;
}

// Whole seconds only, so two calls within one second give the same text; move_aside tells such
// names apart with a number.
std::string utc_stamp() {
    std::time_t now = std::time(nullptr);
    std::tm parts{};
    ::gmtime_r(&now, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &parts);
    return text;
}

// rename that never replaces an existing file; falls back to a check and a plain rename
// where the file system does not offer RENAME_NOREPLACE.
int rename_without_replacing(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    // Copied at once, because the status check below may change errno.
    int error_number = errno;
    // EEXIST leaves here too, and move_aside takes it as the sign to try another name. Only the
    // two answers that mean the flag is not supported go on to the fallback.
    if (error_number != EINVAL && error_number != ENOSYS) return error_number;
    if (status_readable(to)) return EEXIST;
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

}  // namespace

int fill_and_flush(const UniqueFd& descriptor, std::string_view bytes) {
    if (int error_number = write_all(descriptor.get(), bytes); error_number != 0) {
        return error_number;
    }
    return ::fsync(descriptor.get()) == 0 ? 0 : errno;
}

// On a failed write or flush the descriptor is left open for its owner. The close is checked as
// well, since some file systems report a write error only there.
int fill_and_close(UniqueFd& descriptor, std::string_view bytes) {
    if (int error_number = fill_and_flush(descriptor, bytes); error_number != 0) {
        return error_number;
    }
    return descriptor.close() == 0 ? 0 : errno;
}

// Uses += because / would add a separator and name an entry inside the target. The name is the
// same for every write to one target, so such writes must not overlap.
std::filesystem::path temporary_sibling(const std::filesystem::path& target) {
    std::filesystem::path sibling = target;
    sibling += ".tmp";
    return sibling;
}

int write_temporary(const std::filesystem::path& target, std::string_view bytes) {
    return write_flushed(temporary_sibling(target), bytes);
}

// The caller must still run flush_temporary before rename_temporary: the write-back started here
// is not waited for, and its result is ignored.
int write_temporary_unflushed(const std::filesystem::path& target, std::string_view bytes) {
    UniqueFd descriptor;
    if (int error_number = open_temporary(temporary_sibling(target), descriptor);
        error_number != 0) {
        return error_number;
    }
    if (int error_number = write_all(descriptor.get(), bytes); error_number != 0) {
        return error_number;
    }
    // Starts the write-back now, so the disk works while the next files are written.
    (void)::sync_file_range(descriptor.get(), 0, 0, SYNC_FILE_RANGE_WRITE);
    return descriptor.close() == 0 ? 0 : errno;
}

// Works through a new descriptor because fdatasync acts on the file, not on the descriptor that
// wrote it. It also stores the metadata needed to read the data back, such as the size.
int flush_temporary(const std::filesystem::path& target) {
    UniqueFd descriptor(
        ::open(temporary_sibling(target).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (descriptor.get() < 0) return errno;
    if (::fdatasync(descriptor.get()) != 0) return errno;
    return descriptor.close() == 0 ? 0 : errno;
}

Status rename_temporary(const std::filesystem::path& target, const WriteMessages& messages) {
    const std::filesystem::path temporary = temporary_sibling(target);
    if (::rename(temporary.c_str(), target.c_str()) == 0) return {};
    return rename_failed(target, messages, errno);
}

// Takes the errno as an argument because unlink may overwrite it. For EACCES and the message "M",
// the appending form gives "M: Permission denied", while the others give "M" with that text as the
// cause.
Error rename_failed(const std::filesystem::path& target, const WriteMessages& messages,
                    int error_number) {
    const std::filesystem::path temporary = temporary_sibling(target);
    switch (messages.on_rename_failure) {
        case RenameFailure::RemoveTemporaryAndAppendText:
            ::unlink(temporary.c_str());
            return Error(
                fmt::format("{}: {}", messages.rename_failed, system_error(error_number).message));
        case RenameFailure::RemoveTemporaryWithCause:
            ::unlink(temporary.c_str());
            break;
        case RenameFailure::KeepTemporaryWithCause:
            break;
    }
    return Error(std::string(messages.rename_failed), system_error(error_number));
}

Status write_file(const std::filesystem::path& target, std::string_view bytes,
                  const WriteMessages& messages) {
    if (int error_number = write_temporary(target, bytes); error_number != 0) {
        return Error(std::string(messages.write_failed), system_error(error_number));
    }
    // A failure returns before the folder flush, as nothing in the folder has replaced the target.
    TRY_STATUS(rename_temporary(target, messages));
    sync_folder_of(target);
    return {};
}

void discard_temporary(const std::filesystem::path& target) {
    const std::filesystem::path temporary = temporary_sibling(target);
    struct stat status {};
    // lstat sees a link as a link, so one placed at this name is not taken for the regular file it
    // points to.
    if (::lstat(temporary.c_str(), &status) == 0 && S_ISREG(status.st_mode)) {
        ::unlink(temporary.c_str());
    }
}

void sync_folder_of(const std::filesystem::path& file) {
    // A bare name such as "index.json" has an empty parent path, which open cannot use, so the
    // current folder is named instead.
    const std::filesystem::path parent = file.has_parent_path() ? file.parent_path() : ".";
    UniqueFd folder(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // The rename has happened; a folder that cannot be flushed (a file system without
    // the operation) leaves it as durable as the system makes it, which is no failure.
    if (folder.get() >= 0) (void)::fsync(folder.get());
}

FileStamp file_stamp(const std::filesystem::path& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return {};
    // The values are matched to FileStamp's fields by position, so their order must follow the
    // declaration.
    return {true,
            static_cast<std::uint64_t>(status.st_dev),
            static_cast<std::uint64_t>(status.st_ino),
            static_cast<std::int64_t>(status.st_size),
            static_cast<std::int64_t>(status.st_mtim.tv_sec),
            static_cast<std::int64_t>(status.st_mtim.tv_nsec)};
}

bool status_readable(const std::filesystem::path& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0;
}

bool is_regular_file(const std::filesystem::path& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

BoundedRead read_bounded(const std::filesystem::path& path, std::uint64_t limit) {
    auto read = read_into<std::string>(path, limit);
    return {read.outcome, std::move(read.content), read.size, std::move(read.error)};
}

Result<std::string> read_text(const std::filesystem::path& path, std::uint64_t limit) {
    auto read = read_into<std::string>(path, limit);
    // The outcome is tested before the content, since a refused read has empty content that would
    // pass for an empty file.
    if (read.outcome != BoundedRead::Outcome::Read) return std::move(read.error);
    if (!text::is_valid_utf8(read.content)) return Error("Invalid UTF-8 text");
    return std::move(read.content);
}

Result<std::vector<std::uint8_t>> read_bytes(const std::filesystem::path& path,
                                             std::uint64_t limit) {
    auto read = read_into<std::vector<std::uint8_t>>(path, limit);
    if (read.outcome != BoundedRead::Outcome::Read) return std::move(read.error);
    return std::move(read.content);
}

// std::error_code's text is the thread-safe form of strerror.
Error system_error(int error_number) {
    return Error(std::error_code(error_number, std::generic_category()).message());
}

Status preserve_unparsable(const std::filesystem::path& file, std::uint64_t limit,
                           std::string_view diagnostic_prefix,
                           const std::function<bool(std::string_view)>& parses) {
    if (!atomic_file::is_regular_file(file)) return {};
    auto text = read_text(file, limit);
    // `parses` runs only on text that was read and is valid UTF-8; an empty file reaches it as
    // empty text. A read that failed, for whatever reason, goes on to be moved aside.
    if (text && parses(*text)) return {};
    TRY_STATUS(move_aside(file, diagnostic_prefix));
    return {};
}

Result<std::filesystem::path> move_aside(const std::filesystem::path& file,
                                         std::string_view diagnostic_prefix) {
    const std::string base_name = file.filename().string() + ".bad-" + utc_stamp();
    // Starts as EEXIST so that the loop runs at least once.
    int error_number = EEXIST;
    std::filesystem::path aside;
    // Tries the plain name, then "-2", "-3" and so on up to "-1000" while the name is taken; any
    // other error ends the loop at once. If all are taken, EEXIST remains and becomes the cause
    // below.
    for (int attempt = 1; error_number == EEXIST && attempt <= 1000; ++attempt) {
        aside = file.parent_path() /
                (attempt == 1 ? base_name : fmt::format("{}-{}", base_name, attempt));
        error_number = rename_without_replacing(file, aside);
    }
    if (error_number != 0) {
        return Error("解析できないファイルの退避に失敗しました", system_error(error_number));
    }
    // The new name is in the same folder, so one flush covers both the removed and the added
    // entry.
    sync_folder_of(file);
    fmt::print(stderr, "{}解析できないファイルを退避しました: {}\n", diagnostic_prefix,
               aside.string());
    return aside;
}

}  // namespace dovrenik::atomic_file
