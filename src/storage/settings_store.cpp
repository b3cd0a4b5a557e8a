/*
 * Keeps the settings in one pretty-printed JSON file whose path is worked out on each call.
 * Loading takes no lock and turns a missing or unparsable file into defaults. Both saves take the
 * base-folder lock before they look at the file and hold it until the write returns; one replaces
 * the whole record, the other applies a single change to what is on disk.
 */
#include "storage/settings_store.hpp"

#include <cstdio>

#include <fmt/core.h>

#include "storage/atomic_file.hpp"
#include "storage/read_limits.hpp"
#include "storage/schema_json.hpp"
#include "storage/storage_paths.hpp"
#include "storage/store_lock.hpp"

namespace dovrenik::settings_store {

namespace {
constexpr std::string_view kDiagnosticPrefix = "[settings_store] ";
}

Result<std::filesystem::path> settings_path() {
    auto base = TRY(storage_paths::base_dir());
    return base / "settings.json";
}

Result<AppSettings> load_settings_sync() {
    auto path = TRY(settings_path());
    // Testing first keeps a missing file apart from a failed read, which TRY hands to the caller
    // as an error.
    if (!atomic_file::status_readable(path)) return AppSettings{};
    auto text = TRY(atomic_file::read_text(path, read_limits::kSmallFile));
    auto settings = read_app_settings(text);
    if (!settings) {
        fmt::print(stderr, "{}設定ファイルの解析に失敗しました。デフォルト値で続行します: {}\n",
                   kDiagnosticPrefix, settings.error().message);
        return AppSettings{};
    }
    return std::move(settings).value();
}

namespace {

Result<FolderLock> lock_base_folder(const std::filesystem::path& path) {
    const auto base = path.parent_path();
    // The lock is taken by opening the folder, so the folder has to exist first.
    TRY_STATUS(storage_paths::create_folders(base, base));
    return FolderLock::acquire(base);
}

Status write_settings(const std::filesystem::path& path, const AppSettings& settings) {
    return atomic_file::write_file(path, write_json(settings, JsonStyle::Pretty),
                                   {"設定一時ファイルの書き込みに失敗しました",
                                    "設定ファイルのアトミック書き込みに失敗しました",
                                    atomic_file::RenameFailure::KeepTemporaryWithCause});
}

}  // namespace

Status save_settings(const AppSettings& settings) {
    auto path = TRY(settings_path());
    auto lock = TRY(lock_base_folder(path));
    // Runs under the lock, so no other holder can replace the file between this check and the
    // write. A failure here ends the save with the old file not yet overwritten.
    TRY_STATUS(atomic_file::preserve_unparsable(
        path, read_limits::kSmallFile, kDiagnosticPrefix,
        [](std::string_view text) { return read_app_settings(text).ok(); }));
    return write_settings(path, settings);
}

Status save_settings_change(const AppSettings& current, const SettingsChange& change) {
    auto path = TRY(settings_path());
    auto lock = TRY(lock_base_folder(path));
    if (atomic_file::is_regular_file(path)) {
        if (auto text = atomic_file::read_text(path, read_limits::kSmallFile)) {
            if (auto stored = read_app_settings(*text)) {
                // If another process has stored a new A since `current` was loaded and this change
                // sets B, the file ends up with both; writing `current` would bring back the old
                // A.
                change(*stored);
                return write_settings(path, *stored);
            }
        }
        // Reached when the file exists but could not be read or parsed.
        TRY_STATUS(atomic_file::move_aside(path, kDiagnosticPrefix));
    }
    return write_settings(path, current);
}

}  // namespace dovrenik::settings_store
