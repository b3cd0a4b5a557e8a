#include "storage/backup_export.hpp"

#include "common/text.hpp"

#include "storage/backup_file.hpp"
#include "storage/macro_store.hpp"
#include "storage/script_store.hpp"

namespace dovrenik::backup {

Result<ExportBundle> gather_bundle() {
    ExportBundle bundle;
    auto macro_entries = TRY(macro_store::list_macros());
    bundle.macros.reserve(macro_entries.size());
    for (const auto& entry : macro_entries) {
        auto macro = TRY(macro_store::load_macro(entry.id));
        bundle.macros.push_back(std::move(macro));
    }
    auto script_entries = TRY(script_store::list_scripts());
    bundle.scripts.reserve(script_entries.size());
    for (const auto& entry : script_entries) {
        auto script = TRY(script_store::load_script(entry.id));
        bundle.scripts.push_back(std::move(script));
    }
    bundle.exported_at = Timestamp::now();
    return bundle;
}

Result<ExportResult> export_to(const std::filesystem::path& path) {
    ExportResult result;
    std::string document;
    {
        ExportBundle bundle = TRY(gather_bundle());
        result.macro_count = bundle.macros.size();
        result.script_count = bundle.scripts.size();
        document = write_bundle(bundle);
    }  // the records are released before the write
    TRY(write_replacing(path, document));
    result.path = text::to_valid_utf8(path.native());
    return result;
}

}  // namespace dovrenik::backup
