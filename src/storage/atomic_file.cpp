#include "storage/atomic_file.hpp"

#include "common/text.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <system_error>
#include <utility>

#include <fmt/core.h>

namespace dovrenik::atomic_file {

namespace {

int write_all(int descriptor, std::string_view bytes) {
    const char* cursor = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        ssize_t written = ::write(descriptor, cursor, left);
        if (written < 0) {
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
int write_flushed(const std::filesystem::path& path, std::string_view bytes) {
    UniqueFd descriptor(
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, kPrivateFileMode));
    if (descriptor.get() < 0) return errno;
    if (::fchmod(descriptor.get(), kPrivateFileMode) != 0) return errno;
    return fill_and_close(descriptor, bytes);
}

// Reads straight into the container: the size from fstat first, then growth for files
// that are not regular or that grow while being read.
template <typename Container>
Result<Container> read_whole(const std::filesystem::path& path) {
    UniqueFd descriptor(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (descriptor.get() < 0) return system_error(errno);
    struct stat status {};
    std::size_t expected = 0;
    if (::fstat(descriptor.get(), &status) == 0 && S_ISREG(status.st_mode)) {
        expected = static_cast<std::size_t>(status.st_size);
    }
    Container content;
    // One spare byte lets the end of the file show without growing the buffer.
    content.resize(expected + 1);
    std::size_t filled = 0;
    while (true) {
        if (filled == content.size()) content.resize(content.size() * 2 + 65536);
        ssize_t count = ::read(descriptor.get(), reinterpret_cast<char*>(content.data()) + filled,
                               content.size() - filled);
        if (count < 0) {
            if (errno == EINTR) continue;
            return system_error(errno);
        }
        if (count == 0) break;
        filled += static_cast<std::size_t>(count);
    }
    content.resize(filled);
    return content;
}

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
    int error_number = errno;
    if (error_number != EINVAL && error_number != ENOSYS) return error_number;
    if (status_readable(to)) return EEXIST;
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

}  // namespace

int fill_and_close(UniqueFd& descriptor, std::string_view bytes) {
    if (int error_number = write_all(descriptor.get(), bytes); error_number != 0) {
        return error_number;
    }
    if (::fsync(descriptor.get()) != 0) return errno;
    if (descriptor.close() != 0) return errno;
    return 0;
}

std::filesystem::path temporary_sibling(const std::filesystem::path& target) {
    std::filesystem::path sibling = target;
    sibling += ".tmp";
    return sibling;
}

int write_temporary(const std::filesystem::path& target, std::string_view bytes) {
    return write_flushed(temporary_sibling(target), bytes);
}

int write_temporary_unflushed(const std::filesystem::path& target, std::string_view bytes) {
    const auto temporary = temporary_sibling(target);
    UniqueFd descriptor(
        ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, kPrivateFileMode));
    if (descriptor.get() < 0) return errno;
    if (::fchmod(descriptor.get(), kPrivateFileMode) != 0) return errno;
    if (int error_number = write_all(descriptor.get(), bytes); error_number != 0) {
        return error_number;
    }
    // Starts the write-back now, so the disk works while the next files are written.
    (void)::sync_file_range(descriptor.get(), 0, 0, SYNC_FILE_RANGE_WRITE);
    return descriptor.close() == 0 ? 0 : errno;
}

int flush_temporary(const std::filesystem::path& target) {
    UniqueFd descriptor(::open(temporary_sibling(target).c_str(), O_RDONLY | O_CLOEXEC));
    if (descriptor.get() < 0) return errno;
    if (::fdatasync(descriptor.get()) != 0) return errno;
    return descriptor.close() == 0 ? 0 : errno;
}

Status rename_temporary(const std::filesystem::path& target, const WriteMessages& messages) {
    const std::filesystem::path temporary = temporary_sibling(target);
    if (::rename(temporary.c_str(), target.c_str()) == 0) return {};
    int error_number = errno;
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
    TRY_STATUS(rename_temporary(target, messages));
    sync_folder_of(target);
    return {};
}

void sync_folder_of(const std::filesystem::path& file) {
    const std::filesystem::path parent = file.has_parent_path() ? file.parent_path() : ".";
    UniqueFd folder(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // The rename has happened; a folder that cannot be flushed (a file system without
    // the operation) leaves it as durable as the system makes it, which is no failure.
    if (folder.get() >= 0) (void)::fsync(folder.get());
}

FileStamp file_stamp(const std::filesystem::path& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return {};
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

Result<std::string> read_text(const std::filesystem::path& path) {
    auto text = TRY(read_whole<std::string>(path));
    if (!text::is_valid_utf8(text)) return Error("Invalid UTF-8 text");
    return text;
}

Result<std::vector<std::uint8_t>> read_bytes(const std::filesystem::path& path) {
    return read_whole<std::vector<std::uint8_t>>(path);
}

// std::error_code's text is the thread-safe form of strerror.
Error system_error(int error_number) {
    return Error(std::error_code(error_number, std::generic_category()).message());
}

Status preserve_unparsable(const std::filesystem::path& file, std::string_view diagnostic_prefix,
                           const std::function<bool(std::string_view)>& parses) {
    if (!atomic_file::is_regular_file(file)) return {};
    auto text = read_text(file);
    if (text && parses(*text)) return {};
    TRY_STATUS(move_aside(file, diagnostic_prefix));
    return {};
}

Result<std::filesystem::path> move_aside(const std::filesystem::path& file,
                                         std::string_view diagnostic_prefix) {
    const std::string base_name = file.filename().string() + ".bad-" + utc_stamp();
    int error_number = EEXIST;
    std::filesystem::path aside;
    for (int attempt = 1; error_number == EEXIST && attempt <= 1000; ++attempt) {
        aside = file.parent_path() /
                (attempt == 1 ? base_name : fmt::format("{}-{}", base_name, attempt));
        error_number = rename_without_replacing(file, aside);
    }
    if (error_number != 0) {
        return Error("解析できないファイルの退避に失敗しました", system_error(error_number));
    }
    sync_folder_of(file);
    fmt::print(stderr, "{}解析できないファイルを退避しました: {}\n", diagnostic_prefix,
               aside.string());
    return aside;
}

}  // namespace dovrenik::atomic_file
