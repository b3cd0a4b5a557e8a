#include "mcp/lookup.hpp"

#include <fmt/format.h>

#include "storage/macro_store.hpp"
#include "storage/script_store.hpp"

namespace dovrenik::mcp {

namespace {

// Loading by identifier first; any failure there (not an identifier, no file, a damaged
// file) only means the text is looked up as a name.
template <typename Record, typename Meta>
Result<Record> resolve(std::string_view name_or_id, Result<Record> (*load)(std::string_view),
                       Result<std::vector<Meta>> (*list)(), std::string_view not_found) {
    if (auto by_id = load(name_or_id); by_id.ok()) return std::move(by_id).value();
    auto entries = TRY(list());
    for (const auto& entry : entries) {
        if (entry.name == name_or_id) return load(entry.id);
    }
    return make_error(fmt::format("{}\"{}\"", not_found, name_or_id));
}

}  // namespace

Result<MacroData> resolve_macro(std::string_view name_or_id) {
    return resolve<MacroData, MacroMeta>(name_or_id, MacroStore::load, MacroStore::list,
                                         "マクロが見つかりません: ");
}

Result<ScriptData> resolve_script(std::string_view name_or_id) {
    return resolve<ScriptData, ScriptMeta>(name_or_id, ScriptStore::load, ScriptStore::list,
                                           "スクリプトが見つかりません: ");
}

}  // namespace dovrenik::mcp
