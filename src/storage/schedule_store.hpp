#pragma once
// schedules.json in the base folder: the scheduler's whole list, one JSON array. The list
// itself lives in the scheduler; the file is its copy.
//
// Locking: a WriteLock is the base-folder lock (a FolderLock on the base folder, shared
// with the settings store and the execution log). So that the file always ends up holding
// the copy taken last, a caller takes the lock BEFORE it copies the list and keeps it
// until save_all has returned:
//
//     auto lock = TRY(ScheduleStore::lock_for_write());
//     std::vector<Schedule> copy;
//     { std::lock_guard guard(list_mutex); copy = list; }
//     TRY_STATUS(ScheduleStore::save_all(lock, copy));
//
// Take the lock before the list mutex, never while holding it. save_all without a lock
// takes it itself (enough when no other writer can race the copy). A thread holding a
// WriteLock must not call save_settings, add_entry or clear_entries: they wait for the
// same lock.

#include <filesystem>
#include <optional>
#include <vector>

#include "common/result.hpp"
#include "storage/schema.hpp"
#include "storage/store_lock.hpp"

namespace dovrenik {

class ScheduleStore {
  public:
    // On the base folder; the overload writes schedules.json there.
    using WriteLock = StoreWriteLock<ScheduleStore>;

    // `schedules.json` in the base folder, or "設定ディレクトリが取得できませんでした".
    static Result<std::filesystem::path> storage_path();

    // Creates the base folder (system's text on failure) and waits for the base-folder
    // lock.
    static Result<WriteLock> lock_for_write();

    // Rename-writes the list as a pretty JSON array ("[]" when empty). An existing
    // schedules.json that cannot be read or parsed is moved aside first. Failures:
    // "スケジュール一時ファイルの書き込みに失敗しました",
    // "スケジュールファイルのアトミック書き込みに失敗しました" (temporary file left).
    static Status save_all(const std::vector<Schedule>& schedules);
    static Status save_all(const WriteLock& lock, const std::vector<Schedule>& schedules);

    // The list schedules.json holds now, for a writer that applies its own change to it
    // under the lock: none when the file is missing, or when it could not be read or
    // parsed, in which case it has been moved aside (so the writer falls back to its own
    // copy and the user's file is kept). The error is the move's.
    static Result<std::optional<std::vector<Schedule>>> load_current(const WriteLock& lock);
};

}  // namespace dovrenik
