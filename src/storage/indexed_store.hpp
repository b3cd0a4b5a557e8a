#pragma once
// A store of records kept one file each: {id}.json in the store's folder of the base folder,
// and index.json, the list of them newest first. Every operation reads its files afresh;
// nothing is kept between calls. Both kinds of file are read only when they are regular
// files within read_limits::kLibraryFile. The macro and the script store are this template over
// their records (macro_store.hpp, script_store.hpp); each store's traits name its folder,
// its list records and its messages.
//
// Writers are serialised by a WriteLock: an exclusive flock on the store's folder, held
// from the first file step of a save or delete to the end of its index write. save and
// remove take it themselves. A read-modify-write of one record (rename, step edits) takes
// it first with lock_for_write() and passes it to the overloads, so no other writer slips
// in between its load and its save:
//
//     auto lock = TRY(MacroStore::lock_for_write());
//     auto macro = TRY(MacroStore::load(id));
//     macro.name = new_name;
//     TRY_STATUS(MacroStore::save(lock, macro));
//
// A thread holding a WriteLock must not call the overloads without it (they would wait for
// the lock it holds). Each store locks its own folder.

#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "storage/store_lock.hpp"

namespace dovrenik {

// The texts of one store: answers, and the standard-error lines of what it mends.
struct IndexedStoreMessages {
    std::string_view folder_create_failed;
    std::string_view index_invalid_line;  // the whole standard-error line, without "\n"
    std::string_view index_rebuilt_line;  // "{}" is the number of entries
    std::string_view list_index_invalid;
    std::string_view item_read_failed;  // ": {id}" is added
    std::string_view item_parse_failed;
    std::string_view item_write_failed;
    std::string_view item_rename_failed;
    std::string_view index_write_failed;
    std::string_view index_rename_failed;
    std::string_view item_remove_failed;
    std::string_view orphan_added_line;   // "{}" is the identifier
    std::string_view ghost_dropped_line;  // "{}" is the identifier
    std::string_view diagnostic_prefix;
};

// Specialised by each store's header for its record `Data`: Meta (the index entry, made
// by Meta::from(Data)) and Index (the index file, with its `entries`).
template <typename Data>
struct IndexedStoreRecords;

// Specialised by each store's source, where the store is instantiated: kFolderName,
// kMessages (IndexedStoreMessages), and read_item and read_index, the readers of its two
// files.
template <typename Data>
struct IndexedStoreTraits;

template <typename Data>
class IndexedStore {
  public:
    using Traits = IndexedStoreTraits<Data>;
    using Meta = typename IndexedStoreRecords<Data>::Meta;
    using Index = typename IndexedStoreRecords<Data>::Index;
    using WriteLock = StoreWriteLock<IndexedStore>;

    // base/{folder}, or "設定ディレクトリが取得できませんでした". Creates nothing.
    static Result<std::filesystem::path> storage_dir();
    // Creates the store's folder and those above it; folder_create_failed.
    static Result<std::filesystem::path> ensure_dir();
    // {folder}/{id}.json. Only for identifiers that passed is_valid_uuid.
    static std::filesystem::path item_path(const std::filesystem::path& folder,
                                           std::string_view id);

    // ensure_dir, then waits for the exclusive write lock of the store.
    static Result<WriteLock> lock_for_write();

    // "{item_read_failed}: {id}" (invalid identifier, missing or unreadable file) or
    // item_parse_failed.
    static Result<Data> load(std::string_view id);

    // Stamps item.updated_at with the current time (kept by the caller whatever follows),
    // rename-writes {id}.json, then puts its Meta into the index (replacing the first
    // entry of that id or appending) and sorts the index newest first, stably. A save that
    // fails leaves {id}.json and the index as they were (a new item has no file) and no
    // temporary file.
    static Status save(Data& item);
    static Status save(const WriteLock& lock, Data& item);

    // The entries of index.json in file order; a missing index is an empty list; an
    // unparsable one fails with list_index_invalid.
    static Result<std::vector<Meta>> list();

    // Removes {id}.json when it exists (item_remove_failed), then drops every index entry
    // of that id and rewrites the index (also when nothing was dropped). A delete that
    // fails leaves the file and the index as they were.
    static Status remove(std::string_view id);
    static Status remove(const WriteLock& lock, std::string_view id);

    // Steps of save and remove; the writing ones expect the caller to hold the WriteLock.
    // load_index: a missing index is a default Index; an unreadable one, or one that is
    // not a regular file, is the system's text (or read_bounded's); an unparsable, empty
    // or oversized one prints a line, is moved aside as "index.json.bad-{stamp}" and is
    // replaced at once by the index rebuilt from the item files in the folder (unparsable
    // ones skipped), so that a save or remove never replaces a damaged index by a reduced
    // one and the folder is never left without an index.
    static Result<Index> load_index(const std::filesystem::path& folder);
    static Status write_index(const std::filesystem::path& folder, const Index& index);
    static Status update_index(const std::filesystem::path& folder, const Meta& entry);
    static Status remove_from_index(const std::filesystem::path& folder, std::string_view id);

    // At start-up: removes leftover temporary files of the folder, adds item files the
    // index does not list and drops entries whose file is gone, one standard-error line
    // each.
    static void reconcile_index();

    // Many saves or removes at once (the backup import's), leaving the store as the same
    // calls one after the other would, but writing the index once and flushing the folder
    // once; at the first that fails the ones before it have taken effect, the rest have
    // not, and its error is answered.
    static Status save_many(const WriteLock& lock, std::span<Data* const> items);
    static Status remove_many(const WriteLock& lock, std::span<const std::string> ids);
};

}  // namespace dovrenik
