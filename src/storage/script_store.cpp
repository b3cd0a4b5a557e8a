/*
 * Fits the shared indexed store to scripts by giving it a folder name, message texts and the two
 * JSON readers, then generates the store's code for ScriptData.
 */
#include "storage/script_store.hpp"

#include "storage/indexed_store_impl.hpp"

namespace dovrenik {

template <>
struct IndexedStoreTraits<ScriptData> {
    static constexpr std::string_view kFolderName = "scripts";
    // These are designated initializers, so the entries must stay in the order in which
    // IndexedStoreMessages declares its fields.
    static constexpr IndexedStoreMessages kMessages{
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

// The header declares this instantiation extern, so its includers rely on the member definitions
// generated here. It has to follow the traits above, which the generated code needs.
template class IndexedStore<ScriptData>;

}  // namespace dovrenik
