#pragma once
// Scripts in base/scripts: one {id}.json per script and index.json (key `entries` only),
// newest first. See indexed_store.hpp for the operations and the locking pattern of a
// read-modify-write:
//
//     auto lock = TRY(ScriptStore::lock_for_write());
//     auto script = TRY(ScriptStore::load(id));
//     script.content = new_content;
//     TRY_STATUS(ScriptStore::save(lock, script));

#include "storage/indexed_store.hpp"
#include "storage/schema.hpp"

namespace dovrenik {

template <>
struct IndexedStoreRecords<ScriptData> {
    using Meta = ScriptMeta;
    using Index = ScriptIndex;
};

extern template class IndexedStore<ScriptData>;
using ScriptStore = IndexedStore<ScriptData>;

}  // namespace dovrenik
