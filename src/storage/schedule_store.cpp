/*
 * Saves the scheduler's list to one JSON file in the base folder and loads it back, both under
 * that folder's lock. Saving and loading share one test: a file that read_schedule_list refuses is
 * moved aside, not overwritten. The path is built from lock.folder(), so the file touched lies in
 * the folder that is locked.
 */
#include "storage/schedule_store.hpp"

#include "storage/atomic_file.hpp"
#include "storage/read_limits.hpp"
#include "storage/schema_json.hpp"
#include "storage/storage_paths.hpp"

namespace dovrenik {

namespace {

constexpr std::string_view kFileName = "schedules.json";

Status save_locked(const std::filesystem::path& base, const std::vector<Schedule>& schedules) {
    const auto path = base / kFileName;
    // Must run before write_file, which replaces the file examined here. If this step fails, the
    // save ends and nothing is written.
    TRY_STATUS(atomic_file::preserve_unparsable(
        path, read_limits::kSmallFile, "[schedule_store] ",
        [](std::string_view text) { return read_schedule_list(text).ok(); }));
    return atomic_file::write_file(path, write_json(schedules, JsonStyle::Pretty),
                                   {"スケジュール一時ファイルの書き込みに失敗しました",
                                    "スケジュールファイルのアトミック書き込みに失敗しました",
                                    atomic_file::RenameFailure::KeepTemporaryWithCause});
}

}  // namespace

Result<std::filesystem::path> ScheduleStore::storage_path() {
    auto base = TRY(storage_paths::base_dir());
    return base / kFileName;
}

Result<ScheduleStore::WriteLock> ScheduleStore::lock_for_write() {
    auto base = TRY(storage_paths::base_dir());
    TRY_STATUS(storage_paths::create_folders(base, base));
    auto lock = TRY(FolderLock::acquire(base));
    return WriteLock(std::move(lock));
}

Status ScheduleStore::save_all(const std::vector<Schedule>& schedules) {
    auto lock = TRY(lock_for_write());
    return save_locked(lock.folder(), schedules);
}

Status ScheduleStore::save_all(const WriteLock& lock, const std::vector<Schedule>& schedules) {
    return save_locked(lock.folder(), schedules);
}

Result<std::optional<std::vector<Schedule>>> ScheduleStore::load_current(const WriteLock& lock) {
    const auto path = lock.folder() / kFileName;
    if (!atomic_file::is_regular_file(path)) return std::optional<std::vector<Schedule>>{};
    if (auto text = atomic_file::read_text(path, read_limits::kSmallFile)) {
        if (auto parsed = read_schedule_list(*text)) {
            return std::optional<std::vector<Schedule>>(std::move(parsed).value());
        }
    }
    // Reached after a failed read and a failed parse alike. The empty optional returned below
    // differs from a stored "[]", which gives an optional holding an empty vector.
    TRY_STATUS(atomic_file::move_aside(path, "[schedule_store] "));
    return std::optional<std::vector<Schedule>>{};
}

}  // namespace dovrenik
