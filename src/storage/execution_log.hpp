#pragma once
// execution_log.json in the base folder: a JSON array of LogEntry, newest first, at most
// 200 entries.
//
// Locking: add_entry and clear_entries hold the base-folder lock (a FolderLock on the base
// folder, shared with the settings and schedule stores) from reading the log to the end
// of the rename, so every added entry survives and an add never writes back entries that
// a clear removed.

#include <cstddef>
#include <filesystem>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "storage/schema.hpp"

namespace dovrenik::execution_log {

inline constexpr std::size_t kMaxEntries = 200;

// `execution_log.json` in the base folder, or "設定ディレクトリが取得できませんでした".
Result<std::filesystem::path> log_path();

// The entries in file order. A missing file is an empty list; a file that cannot be read
// as UTF-8 text fails with "ログファイル読み込み失敗"; a file that does not parse prints
// "[execution_log] ログファイルのパースに失敗しました（空で初期化します）: {}" and is an empty
// list.
Result<std::vector<LogEntry>> load_all();

// Puts a new entry (fresh id, started_at now in the "+00:00" form) at the front and keeps
// the first 200. A log that does not parse or is not UTF-8 text is moved aside (a
// ".bad-" sibling) and a new one started; a log the system cannot read (permission, I/O)
// is answered as "ログファイル読み込み失敗" and left as it is. Failures:
// "ログ一時ファイル書き込み失敗", "ログファイルのアトミック書き込み失敗".
Status add_entry(std::string_view name, std::string_view target_type, std::string_view status);

// When the log exists, replaces it with "[]" without reading it; creates nothing otherwise.
// Failures: "ログクリア一時ファイル書き込み失敗", "ログクリアのアトミック書き込み失敗".
Status clear_entries();

}  // namespace dovrenik::execution_log
