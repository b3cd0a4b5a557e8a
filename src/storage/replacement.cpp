#include "storage/replacement.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace dovrenik {

namespace {

int exchange_names(const std::filesystem::path& one, const std::filesystem::path& other) {
    if (::renameat2(AT_FDCWD, one.c_str(), AT_FDCWD, other.c_str(), RENAME_EXCHANGE) == 0) {
        return 0;
    }
    return errno;
}

bool exchange_unsupported(int error_number) {
    return error_number == EINVAL || error_number == ENOSYS || error_number == EOPNOTSUPP;
}

}  // namespace

Result<Replacement> Replacement::put_in(const std::filesystem::path& target,
                                        const atomic_file::WriteMessages& messages,
                                        std::uint64_t keep_limit) {
    const auto temporary = atomic_file::temporary_sibling(target);
    struct stat status {};
    const bool exists = ::lstat(target.c_str(), &status) == 0;
    // A folder is never swapped in as the old file: the rename fails on it, as it always
    // has.
    if (exists && !S_ISDIR(status.st_mode)) {
        const int error_number = exchange_names(temporary, target);
        if (error_number == 0) return Replacement(Kind::Exchanged, target);
        if (!exchange_unsupported(error_number)) {
            return atomic_file::rename_failed(target, messages, error_number);
        }
        Replacement renamed(Kind::Renamed, target);
        if (auto old = atomic_file::read_bounded(target, keep_limit);
            old.outcome == atomic_file::BoundedRead::Outcome::Read) {
            renamed.old_bytes_ = std::move(old.bytes);
        }
        if (auto moved = atomic_file::rename_temporary(target, messages); !moved) {
            renamed.kind_ = Kind::Nothing;
            return std::move(moved).error();
        }
        return renamed;
    }
    TRY_STATUS(atomic_file::rename_temporary(target, messages));
    return Replacement(exists ? Kind::Renamed : Kind::PutInFresh, target);
}

Result<Replacement> Replacement::take_out(const std::filesystem::path& target) {
    struct stat status {};
    if (::lstat(target.c_str(), &status) != 0) {
        if (errno == ENOENT) return Replacement(Kind::Nothing, target);
        return atomic_file::system_error(errno);
    }
    if (S_ISDIR(status.st_mode)) return atomic_file::system_error(EISDIR);
    const auto temporary = atomic_file::temporary_sibling(target);
    if (::rename(target.c_str(), temporary.c_str()) != 0) {
        return atomic_file::system_error(errno);
    }
    return Replacement(Kind::TakenOut, target);
}

Replacement::Replacement(Replacement&& other) noexcept
    : kind_(std::exchange(other.kind_, Kind::Nothing)),
      target_(std::move(other.target_)),
      old_bytes_(std::move(other.old_bytes_)) {}

Replacement::~Replacement() { undo(); }

void Replacement::keep() {
    // Exchanged or taken out, the old file is what the temporary name holds now.
    const Kind kind = std::exchange(kind_, Kind::Nothing);
    if (kind == Kind::Exchanged || kind == Kind::TakenOut) {
        ::unlink(atomic_file::temporary_sibling(target_).c_str());
    }
}

// Failures here are left as they fall: each step puts back what it can, and what it cannot
// leaves the new state, never a lost old file.
void Replacement::undo() {
    const Kind kind = std::exchange(kind_, Kind::Nothing);
    if (kind == Kind::Nothing) return;
    const auto temporary = atomic_file::temporary_sibling(target_);
    switch (kind) {
        case Kind::Nothing:
            return;
        case Kind::Exchanged:
            if (exchange_names(temporary, target_) == 0) ::unlink(temporary.c_str());
            return;
        case Kind::PutInFresh:
            ::unlink(target_.c_str());
            return;
        case Kind::Renamed:
            // Without the old bytes (a file that could not be read) the new one stays.
            if (old_bytes_ && atomic_file::write_temporary(target_, *old_bytes_) == 0) {
                (void)::rename(temporary.c_str(), target_.c_str());
            }
            return;
        case Kind::TakenOut:
            (void)::rename(temporary.c_str(), target_.c_str());
            return;
    }
}

}  // namespace dovrenik
