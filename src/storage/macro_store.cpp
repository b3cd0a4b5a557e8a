/*
 * Fits the generic indexed store to macros: the traits give it a folder, message texts and parsers
 * for a macro and for the index, and the store's code for MacroData is then generated here, once.
 */
#include "storage/macro_store.hpp"

#include "storage/indexed_store_impl.hpp"

namespace dovrenik {

template <>
struct IndexedStoreTraits<MacroData> {
    static constexpr std::string_view kFolderName = "macros";
    // Designated initialisers must keep the member order of IndexedStoreMessages. Texts named
    // *_line carry the "[macro_store] " tag themselves; the others come without it.
    static constexpr IndexedStoreMessages kMessages{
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

// Pairs with the extern template in the header, which keeps other units from instantiating the
// store implicitly, so they link to this one. It must stay below the traits specialisation.
template class IndexedStore<MacroData>;

}  // namespace dovrenik
