#include "storage/script_store.hpp"

#include "storage/indexed_store.hpp"

namespace dovrenik::script_store {

namespace {

struct ScriptTraits {
    using Data = ScriptData;
    using Meta = ScriptMeta;
    using Index = ScriptIndex;
    static constexpr std::string_view kFolderName = "scripts";
    static constexpr indexed_store::Messages kMessages{
        .folder_create_failed = "スクリプト保存ディレクトリの作成に失敗しました",
        .index_invalid_line =
            "[script_store] "
            "インデックスファイルの解析に失敗しました。空のインデックスで続行します。",
        .index_rebuilt_line =
            "[script_store] スクリプトファイルからインデックスを再構築しました（{} 件）",
        .list_index_invalid = "スクリプトインデックスの解析に失敗しました",
        .item_read_failed = "スクリプトファイルの読み込みに失敗",
        .item_parse_failed = "スクリプトファイルの解析に失敗しました",
        .item_write_failed = "スクリプト一時ファイルの書き込みに失敗しました",
        .item_rename_failed = "スクリプトファイルのアトミック書き込みに失敗しました",
        .index_write_failed = "スクリプトインデックス一時ファイルの書き込みに失敗",
        .index_rename_failed = "スクリプトインデックスのアトミック書き込みに失敗",
        .item_remove_failed = "スクリプトファイルの削除に失敗しました",
        .orphan_added_line =
            "[script_store] インデックスにないスクリプトファイルを追加しました: {}",
        .ghost_dropped_line = "[script_store] ファイルのないインデックス項目を削除しました: {}",
        .diagnostic_prefix = "[script_store] ",
    };
    static Result<ScriptData> read_item(std::string_view text) { return read_script_data(text); }
    static Result<ScriptIndex> read_index(std::string_view text) { return read_script_index(text); }
};

}  // namespace

Result<std::filesystem::path> storage_dir() { return indexed_store::storage_dir<ScriptTraits>(); }

Result<std::filesystem::path> ensure_dir() { return indexed_store::ensure_dir<ScriptTraits>(); }

std::filesystem::path script_path(const std::filesystem::path& folder, std::string_view id) {
    return indexed_store::item_path(folder, id);
}

Result<WriteLock> lock_for_write() {
    auto lock = TRY(indexed_store::lock_for_write<ScriptTraits>());
    return WriteLock(std::move(lock));
}

Result<ScriptData> load_script(std::string_view id) {
    return indexed_store::load_item<ScriptTraits>(id);
}

Status save_script(ScriptData& script) { return indexed_store::save_item<ScriptTraits>(script); }

Status save_script(const WriteLock& lock, ScriptData& script) {
    return indexed_store::save_item<ScriptTraits>(lock.folder(), script);
}

Result<std::vector<ScriptMeta>> list_scripts() { return indexed_store::list_items<ScriptTraits>(); }

Status delete_script(std::string_view id) { return indexed_store::delete_item<ScriptTraits>(id); }

Status delete_script(const WriteLock& lock, std::string_view id) {
    return indexed_store::delete_item<ScriptTraits>(lock.folder(), id);
}

Result<ScriptIndex> load_index(const std::filesystem::path& folder) {
    return indexed_store::load_index<ScriptTraits>(folder);
}

Status write_index(const std::filesystem::path& folder, const ScriptIndex& index) {
    return indexed_store::write_index<ScriptTraits>(folder, index);
}

Status update_index(const std::filesystem::path& folder, const ScriptMeta& entry) {
    return indexed_store::update_index<ScriptTraits>(folder, entry);
}

Status remove_from_index(const std::filesystem::path& folder, std::string_view id) {
    return indexed_store::remove_from_index<ScriptTraits>(folder, id);
}

void reconcile_index() { indexed_store::reconcile<ScriptTraits>(); }

Status save_scripts(const WriteLock& lock, std::span<ScriptData* const> scripts) {
    return indexed_store::save_many<ScriptTraits>(lock.folder(), scripts);
}

Status delete_scripts(const WriteLock& lock, std::span<const std::string> ids) {
    return indexed_store::delete_many<ScriptTraits>(lock.folder(), ids);
}

}  // namespace dovrenik::script_store
