#pragma once
// Macros in base/macros: one {id}.json per macro and index.json, the list newest first
// (a missing index is version 1 with no entries). See indexed_store.hpp for the operations
// and the locking pattern of a read-modify-write.

#include "storage/indexed_store.hpp"
#include "storage/schema.hpp"

namespace dovrenik {

template <>
struct IndexedStoreRecords<MacroData> {
    using Meta = MacroMeta;
    using Index = MacroIndex;
};

extern template class IndexedStore<MacroData>;
using MacroStore = IndexedStore<MacroData>;

}  // namespace dovrenik
