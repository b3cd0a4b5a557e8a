#include "storage/execution_log.hpp"

#include <cstdio>
#include <optional>

#include <fmt/core.h>

#include "common/text.hpp"
#include "storage/atomic_file.hpp"
#include "storage/read_limits.hpp"
#include "storage/schema_json.hpp"
#include "storage/storage_paths.hpp"
#include "storage/store_lock.hpp"

namespace dovrenik::execution_log {

namespace {

constexpr std::string_view kDiagnosticPrefix = "[execution_log] ";
constexpr std::string_view kReadFailed = "ログファイル読み込み失敗";

// What a reader found in the log. A log whose bytes are not UTF-8 text, or that is beyond
// its bound, reads as an error for a lister but, unlike one the system cannot read, is
// replaced by a writer.
struct Loaded {
    enum class Damage { None, Unparsable, NotText, TooLarge };
    std::vector<LogEntry> entries;
    Damage damage = Damage::None;
    Error why;  // for TooLarge: the refusal, with the bound and the path
};

Result<Loaded> load_from(const std::filesystem::path& path) {
    using Outcome = atomic_file::BoundedRead::Outcome;
    if (!atomic_file::status_readable(path)) return Loaded{};
    auto read = atomic_file::read_bounded(path, read_limits::kSmallFile);
    if (read.outcome == Outcome::TooLarge) {
        return Loaded{{}, Loaded::Damage::TooLarge, std::move(read.error)};
    }
    if (read.outcome != Outcome::Read) {
        return Error(std::string(kReadFailed), std::move(read.error));
    }
    if (!text::is_valid_utf8(read.bytes)) return Loaded{{}, Loaded::Damage::NotText, {}};
    auto entries = read_log_entries(read.bytes);
    if (!entries) {
        fmt::print(stderr, "{}ログファイルのパースに失敗しました（空で初期化します）: {}\n",
                   kDiagnosticPrefix, entries.error().message);
        return Loaded{{}, Loaded::Damage::Unparsable, {}};
    }
    return Loaded{std::move(entries).value(), Loaded::Damage::None, {}};
}

// Loads for an add that will replace the file. A log the system cannot read is answered as
// the error and never overwritten; one that is not UTF-8 text, is beyond its bound or does
// not parse is moved aside first, so the add starts a new log and the old bytes stay on
// disk.
Result<std::vector<LogEntry>> load_for_replace(const std::filesystem::path& path) {
    auto loaded = load_from(path);
    if (!loaded) {
        fmt::print(stderr, "{}ログ読み込みエラー（ログは書き換えません）: {}\n", kDiagnosticPrefix,
                   loaded.error().message);
        return std::move(loaded).error();
    }
    if (loaded->damage == Loaded::Damage::NotText || loaded->damage == Loaded::Damage::TooLarge) {
        fmt::print(stderr, "{}ログ読み込みエラー（新規作成します）: {}\n", kDiagnosticPrefix,
                   kReadFailed);
    }
    if (loaded->damage != Loaded::Damage::None) {
        TRY_STATUS(atomic_file::move_aside(path, kDiagnosticPrefix));
    }
    return std::move(loaded->entries);
}

}  // namespace

Result<std::filesystem::path> log_path() {
    auto base = TRY(storage_paths::base_dir());
    return base / "execution_log.json";
}

Result<std::vector<LogEntry>> load_all() {
    auto path = TRY(log_path());
    auto loaded = TRY(load_from(path));
    if (loaded.damage == Loaded::Damage::NotText) return Error(std::string(kReadFailed));
    if (loaded.damage == Loaded::Damage::TooLarge) {
        return Error(std::string(kReadFailed), std::move(loaded.why));
    }
    return std::move(loaded.entries);
}

Status add_entry(std::string_view name, std::string_view target_type, std::string_view status) {
    auto path = TRY(log_path());
    const auto base = path.parent_path();
    // A folder that cannot be made shows as the failed write below.
    (void)storage_paths::create_folders(base, base);
    auto lock = FolderLock::acquire(base);
    if (!lock) return Error("ログ一時ファイル書き込み失敗", std::move(lock).error());

    auto entries = TRY(load_for_replace(path));
    entries.insert(entries.begin(),
                   LogEntry{new_uuid(), std::string(name), std::string(target_type),
                            format_rfc3339_offset(Timestamp::now()), std::string(status)});
    if (entries.size() > kMaxEntries) entries.resize(kMaxEntries);
    return atomic_file::write_file(
        path, write_json(entries, JsonStyle::Pretty),
        {"ログ一時ファイル書き込み失敗", "ログファイルのアトミック書き込み失敗",
         atomic_file::RenameFailure::KeepTemporaryWithCause});
}

Status clear_entries() {
    auto path = TRY(log_path());
    if (!atomic_file::status_readable(path)) return {};
    auto lock = FolderLock::acquire(path.parent_path());
    if (!lock) return Error("ログクリア一時ファイル書き込み失敗", std::move(lock).error());
    if (!atomic_file::status_readable(path)) return {};
    return atomic_file::write_file(
        path, "[]",
        {"ログクリア一時ファイル書き込み失敗", "ログクリアのアトミック書き込み失敗",
         atomic_file::RenameFailure::KeepTemporaryWithCause});
}

}  // namespace dovrenik::execution_log
