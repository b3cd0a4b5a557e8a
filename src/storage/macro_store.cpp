#include "storage/macro_store.hpp"

#include "storage/indexed_store.hpp"

namespace dovrenik::macro_store {

namespace {

struct MacroTraits {
    using Data = MacroData;
    using Meta = MacroMeta;
    using Index = MacroIndex;
    static constexpr std::string_view kFolderName = "macros";
    static constexpr indexed_store::Messages kMessages{
        .folder_create_failed = "マクロ保存ディレクトリの作成に失敗しました",
        .index_invalid_line =
            "[macro_store] "
            "インデックスファイルの解析に失敗しました。空のインデックスで続行します。",
        .index_rebuilt_line =
            "[macro_store] マクロファイルからインデックスを再構築しました（{} 件）",
        .list_index_invalid = "インデックスファイルの解析に失敗しました",
        .item_read_failed = "マクロファイルの読み込みに失敗",
        .item_parse_failed = "マクロファイルの解析に失敗しました",
        .item_write_failed = "マクロ一時ファイルの書き込みに失敗しました",
        .item_rename_failed = "マクロファイルのアトミック書き込みに失敗しました",
        .index_write_failed = "インデックス一時ファイルの書き込みに失敗",
        .index_rename_failed = "インデックスファイルのアトミック書き込みに失敗",
        .item_remove_failed = "マクロファイルの削除に失敗しました",
        .orphan_added_line = "[macro_store] インデックスにないマクロファイルを追加しました: {}",
        .ghost_dropped_line = "[macro_store] ファイルのないインデックス項目を削除しました: {}",
        .diagnostic_prefix = "[macro_store] ",
    };
    static Result<MacroData> read_item(std::string_view text) { return read_macro_data(text); }
    static Result<MacroIndex> read_index(std::string_view text) { return read_macro_index(text); }
};

}  // namespace

Result<std::filesystem::path> storage_dir() { return indexed_store::storage_dir<MacroTraits>(); }

Result<std::filesystem::path> ensure_dir() { return indexed_store::ensure_dir<MacroTraits>(); }

std::filesystem::path macro_path(const std::filesystem::path& folder, std::string_view id) {
    return indexed_store::item_path(folder, id);
}

Result<WriteLock> lock_for_write() {
    auto lock = TRY(indexed_store::lock_for_write<MacroTraits>());
    return WriteLock(std::move(lock));
}

Result<MacroData> load_macro(std::string_view id) {
    return indexed_store::load_item<MacroTraits>(id);
}

Status save_macro(MacroData& macro) { return indexed_store::save_item<MacroTraits>(macro); }

Status save_macro(const WriteLock& lock, MacroData& macro) {
    return indexed_store::save_item<MacroTraits>(lock.folder(), macro);
}

Result<std::vector<MacroMeta>> list_macros() { return indexed_store::list_items<MacroTraits>(); }

Status delete_macro(std::string_view id) { return indexed_store::delete_item<MacroTraits>(id); }

Status delete_macro(const WriteLock& lock, std::string_view id) {
    return indexed_store::delete_item<MacroTraits>(lock.folder(), id);
}

Result<MacroIndex> load_index(const std::filesystem::path& folder) {
    return indexed_store::load_index<MacroTraits>(folder);
}

Status write_index(const std::filesystem::path& folder, const MacroIndex& index) {
    return indexed_store::write_index<MacroTraits>(folder, index);
}

Status update_index(const std::filesystem::path& folder, const MacroMeta& entry) {
    return indexed_store::update_index<MacroTraits>(folder, entry);
}

Status remove_from_index(const std::filesystem::path& folder, std::string_view id) {
    return indexed_store::remove_from_index<MacroTraits>(folder, id);
}

void reconcile_index() { indexed_store::reconcile<MacroTraits>(); }

Status save_macros(const WriteLock& lock, std::span<MacroData* const> macros) {
    return indexed_store::save_many<MacroTraits>(lock.folder(), macros);
}

Status delete_macros(const WriteLock& lock, std::span<const std::string> ids) {
    return indexed_store::delete_many<MacroTraits>(lock.folder(), ids);
}

}  // namespace dovrenik::macro_store
