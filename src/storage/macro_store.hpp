#pragma once
// Macros in base/macros: one {id}.json per macro and index.json, the list newest first.
// Every operation reads its files afresh; nothing is kept between calls.
//
// Writers are serialised by a WriteLock: an exclusive flock on the macros folder, held
// from the first file step of a save or delete to the end of its index write. save_macro
// and delete_macro take it themselves. A read-modify-write of one macro (rename, step
// edits) takes it first with lock_for_write() and passes it to the overloads, so no other
// writer slips in between its load and its save:
//
//     auto lock = TRY(macro_store::lock_for_write());
//     auto macro = TRY(macro_store::load_macro(id));
//     macro.name = new_name;
//     TRY_STATUS(macro_store::save_macro(lock, macro));
//
// A thread holding a WriteLock must not call the overloads without it (they would wait for
// the lock it holds). The macro store and the script store lock separate folders.

#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "storage/schema.hpp"
#include "storage/store_lock.hpp"

namespace dovrenik::macro_store {

class WriteLock {
  public:
    // The macros folder the lock was taken on; the overloads write there.
    const std::filesystem::path& folder() const { return lock_.folder(); }

  private:
    friend Result<WriteLock> lock_for_write();
    explicit WriteLock(FolderLock lock) : lock_(std::move(lock)) {}
    FolderLock lock_;
};

// base/macros, or "設定ディレクトリが取得できませんでした". Creates nothing.
Result<std::filesystem::path> storage_dir();
// Creates the macros folder and those above it; "マクロ保存ディレクトリの作成に失敗しました".
Result<std::filesystem::path> ensure_dir();
// {folder}/{id}.json. Only for identifiers that passed is_valid_uuid.
std::filesystem::path macro_path(const std::filesystem::path& folder, std::string_view id);

// ensure_dir, then waits for the exclusive write lock of the macro store.
Result<WriteLock> lock_for_write();

// "マクロファイルの読み込みに失敗: {id}" (invalid identifier, missing or unreadable file) or
// "マクロファイルの解析に失敗しました".
Result<MacroData> load_macro(std::string_view id);

// Stamps macro.updated_at with the current time (kept by the caller whatever follows),
// rename-writes {id}.json, then puts its MacroMeta into the index (replacing the first
// entry of that id or appending) and sorts the index newest first, stably.
Status save_macro(MacroData& macro);
Status save_macro(const WriteLock& lock, MacroData& macro);

// The entries of index.json in file order; a missing index is an empty list; an unparsable
// one fails with "インデックスファイルの解析に失敗しました".
Result<std::vector<MacroMeta>> list_macros();

// Removes {id}.json when it exists ("マクロファイルの削除に失敗しました"), then drops every
// index entry of that id and rewrites the index (also when nothing was dropped).
Status delete_macro(std::string_view id);
Status delete_macro(const WriteLock& lock, std::string_view id);

// Steps of save and delete; the writing ones expect the caller to hold the WriteLock.
// load_index: a missing index is version 1 with no entries; an unreadable one is the
// system's text; an unparsable or empty one prints
// "[macro_store] インデックスファイルの解析に失敗しました。空のインデックスで続行します。" and is
// rebuilt from the macro files in the folder (unparsable ones skipped), so that a save or
// delete never replaces a damaged index by a reduced one.
Result<MacroIndex> load_index(const std::filesystem::path& folder);
Status write_index(const std::filesystem::path& folder, const MacroIndex& index);
Status update_index(const std::filesystem::path& folder, const MacroMeta& entry);
Status remove_from_index(const std::filesystem::path& folder, std::string_view id);

// At start-up: removes leftover temporary files of the folder, adds item files the index
// does not list and drops entries whose file is gone, one standard-error line each.
void reconcile_index();

// Many saves or deletes at once (the backup import's), leaving the store as the same
// calls one after the other would, but writing the index once and flushing the folder
// once; at the first that fails the ones before it have taken effect, the rest have not,
// and its error is answered.
Status save_macros(const WriteLock& lock, std::span<MacroData* const> macros);
Status delete_macros(const WriteLock& lock, std::span<const std::string> ids);

}  // namespace dovrenik::macro_store
