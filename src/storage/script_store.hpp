#pragma once
// Scripts in base/scripts: one {id}.json per script and index.json (key `entries` only),
// newest first. Built exactly like the macro store, with its own folder, records, messages
// and lock; see macro_store.hpp for the locking pattern of a read-modify-write:
//
//     auto lock = TRY(script_store::lock_for_write());
//     auto script = TRY(script_store::load_script(id));
//     script.content = new_content;
//     TRY_STATUS(script_store::save_script(lock, script));

#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "storage/schema.hpp"
#include "storage/store_lock.hpp"

namespace dovrenik::script_store {

class WriteLock {
  public:
    const std::filesystem::path& folder() const { return lock_.folder(); }

  private:
    friend Result<WriteLock> lock_for_write();
    explicit WriteLock(FolderLock lock) : lock_(std::move(lock)) {}
    FolderLock lock_;
};

// base/scripts, or "設定ディレクトリが取得できませんでした". Creates nothing.
Result<std::filesystem::path> storage_dir();
// Creates the scripts folder and those above it; "スクリプト保存ディレクトリの作成に失敗しました".
Result<std::filesystem::path> ensure_dir();
// {folder}/{id}.json. Only for identifiers that passed is_valid_uuid.
std::filesystem::path script_path(const std::filesystem::path& folder, std::string_view id);

// ensure_dir, then waits for the exclusive write lock of the script store.
Result<WriteLock> lock_for_write();

// "スクリプトファイルの読み込みに失敗: {id}" or "スクリプトファイルの解析に失敗しました".
Result<ScriptData> load_script(std::string_view id);

// Stamps script.updated_at, rename-writes {id}.json, then updates and sorts the index.
Status save_script(ScriptData& script);
Status save_script(const WriteLock& lock, ScriptData& script);

// Index entries in file order; unparsable index: "スクリプトインデックスの解析に失敗しました".
Result<std::vector<ScriptMeta>> list_scripts();

// Removes {id}.json when it exists ("スクリプトファイルの削除に失敗しました"), then drops every
// index entry of that id and rewrites the index.
Status delete_script(std::string_view id);
Status delete_script(const WriteLock& lock, std::string_view id);

// Steps of save and delete, as in the macro store (an unparsable index is rebuilt from the
// script files after the line
// "[script_store] インデックスファイルの解析に失敗しました。空のインデックスで続行します。").
Result<ScriptIndex> load_index(const std::filesystem::path& folder);
Status write_index(const std::filesystem::path& folder, const ScriptIndex& index);
Status update_index(const std::filesystem::path& folder, const ScriptMeta& entry);
Status remove_from_index(const std::filesystem::path& folder, std::string_view id);

// At start-up: removes leftover temporary files of the folder, adds item files the index
// does not list and drops entries whose file is gone, one standard-error line each.
void reconcile_index();

// Many saves or deletes at once (the backup import's), leaving the store as the same
// calls one after the other would, but writing the index once and flushing the folder
// once; at the first that fails the ones before it have taken effect, the rest have not,
// and its error is answered.
Status save_scripts(const WriteLock& lock, std::span<ScriptData* const> scripts);
Status delete_scripts(const WriteLock& lock, std::span<const std::string> ids);

}  // namespace dovrenik::script_store
