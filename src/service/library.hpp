#pragma once
// The library rules that the page's commands and the MCP tools share: the content limits
// of stored records, and the one way a stored macro or script is changed or deleted —
// under its store's write lock from the lookup to the write, so that overlapping changes
// from the page, a tool or another process are never lost.

#include <cstddef>
#include <string_view>

#include "common/result.hpp"
#include "storage/macro_store.hpp"
#include "storage/schema.hpp"
#include "storage/script_store.hpp"

namespace dovrenik::library {

inline constexpr std::size_t kMaxNameLength = 200;          // code points
inline constexpr std::size_t kMaxDescriptionLength = 1000;  // code points
inline constexpr std::size_t kMaxContentBytes = 524'288;    // bytes of UTF-8

// "スクリプトのサイズが上限（512KB）を超えています" for content above kMaxContentBytes.
Status check_script_size(std::string_view content);
// "{noun}名を空にすることはできません" for an empty name, "{noun}名は 200 文字以内にしてください"
// for one above kMaxNameLength; `noun` is "マクロ" or "スクリプト".
Status check_name(std::string_view noun, std::string_view name);
// "説明文は 1000 文字以内にしてください" above kMaxDescriptionLength.
Status check_description(std::string_view description);

enum class EditOutcome {
    Save,      // the change is written
    KeepAsIs,  // nothing changed: answer the record as found, write nothing
};

// How a record is found from the caller's key: by identifier (the page) or by name or
// identifier (the tools).
template <typename Record>
using Finder = Result<Record> (*)(std::string_view key);

// Lock, find, change, save: `change` (Record&) -> Result<EditOutcome> edits the record
// found; its error ends the edit with nothing written. The answer is the record as saved
// (with its new updated_at) or as found.
template <typename Record, typename Change>
Result<Record> edit_locked(std::string_view key, Finder<Record> find, Change change) {
    auto lock = TRY(IndexedStore<Record>::lock_for_write());
    Record record = TRY(find(key));
    const EditOutcome outcome = TRY(change(record));
    if (outcome == EditOutcome::Save) TRY_STATUS(IndexedStore<Record>::save(lock, record));
    return record;
}

// Lock, find, delete; the answer is the record as it was.
template <typename Record>
Result<Record> delete_locked(std::string_view key, Finder<Record> find) {
    auto lock = TRY(IndexedStore<Record>::lock_for_write());
    Record record = TRY(find(key));
    TRY_STATUS(IndexedStore<Record>::remove(lock, record.id));
    return record;
}

}  // namespace dovrenik::library
