#pragma once
// settings.json in the base folder. Every call reads or writes the file afresh; the shared
// record lives in AppState.
//
// Locking: save_settings holds the base-folder lock (a FolderLock on the base folder,
// shared with the schedule store and the execution log) from its first file step to the
// end of the rename. Its callers also hold the settings mutex of AppState, so the lock
// only matters across processes and against the move-aside step.

#include <filesystem>
#include <functional>

#include "common/result.hpp"
#include "storage/schema.hpp"

namespace dovrenik::settings_store {

// `settings.json` in the base folder, or "設定ディレクトリが取得できませんでした". Creates nothing.
Result<std::filesystem::path> settings_path();

// Blocking. A missing file gives the defaults, silently; a file that cannot be read answers
// the system's text, silently; a file that does not parse prints
// "[settings_store] 設定ファイルの解析に失敗しました。デフォルト値で続行します: {}" and gives the
// defaults. Never writes.
Result<AppSettings> load_settings_sync();

// Creates the base folder (system's text on failure), moves an existing settings.json that
// cannot be read or parsed aside (so a hand-edited file is never lost), then rename-writes
// the pretty JSON: "設定一時ファイルの書き込みに失敗しました" or
// "設定ファイルのアトミック書き込みに失敗しました" (temporary file left) on failure.
Status save_settings(const AppSettings& settings);

// One setter's change of the record.
using SettingsChange = std::function<void(AppSettings&)>;

// The save of a setter that shares settings.json with other processes: under the
// base-folder lock it reads the file and writes it back with only `change` made, so a
// setting another process saved meanwhile is kept. When the file is missing, or cannot be
// read or parsed (it is then moved aside), `current` (the caller's record, already
// changed) is written instead. Failures as save_settings.
Status save_settings_change(const AppSettings& current, const SettingsChange& change);

}  // namespace dovrenik::settings_store
