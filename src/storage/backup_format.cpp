#include "storage/backup_format.hpp"

#include <bitset>
#include <limits>

#include "common/json_writer.hpp"
#include "storage/json_reader.hpp"
#include "storage/schema_json.hpp"

namespace dovrenik::backup {
namespace {

template <typename Item>
Result<std::vector<Item>> read_records(JsonReader& reader, Result<Item> (*read_item)(JsonReader&)) {
    TRY_STATUS(begin_sequence(reader));
    std::vector<Item> items;
    while (TRY(reader.next_element())) items.push_back(TRY(read_item(reader)));
    return items;
}

Result<ExportBundle> read_bundle_value(JsonReader& reader) {
    static constexpr std::string_view names[] = {"version", "app", "exported_at", "macros",
                                                 "scripts"};
    TRY_STATUS(begin_record(reader, "struct ExportBundle"));
    FieldSet<5> seen(names);
    ExportBundle bundle;
    while (const auto key = TRY(reader.next_key())) {
        const int field = seen.find(*key);
        if (field < 0) {
            TRY_STATUS(reader.skip_value());
            continue;
        }
        TRY_STATUS(seen.mark(reader, field));
        switch (field) {
            case 0:
                bundle.version = static_cast<std::uint32_t>(
                    TRY(read_unsigned(reader, std::numeric_limits<std::uint32_t>::max(), "u32")));
                break;
            case 1:
                bundle.app = TRY(read_text(reader));
                break;
            case 2:
                bundle.exported_at = TRY(read_timestamp(reader));
                break;
            case 3: {
                auto read = static_cast<Result<MacroData> (*)(JsonReader&)>(&read_macro_data);
                bundle.macros = TRY(read_records<MacroData>(reader, read));
                break;
            }
            case 4: {
                auto read = static_cast<Result<ScriptData> (*)(JsonReader&)>(&read_script_data);
                bundle.scripts = TRY(read_records<ScriptData>(reader, read));
                break;
            }
        }
    }
    TRY_STATUS(seen.check_required(reader, std::bitset<5>("11111")));
    return bundle;
}

}  // namespace

std::string write_bundle(const ExportBundle& bundle) {
    JsonWriter writer(JsonStyle::Pretty);
    std::size_t estimate = 256;
    for (const auto& macro : bundle.macros) estimate += 512 + macro.events.size() * 96;
    for (const auto& script : bundle.scripts) estimate += 512 + script.content.size() * 2;
    writer.reserve(estimate);
    writer.begin_object();
    writer.key("version");
    writer.unsigned_integer(bundle.version);
    writer.key("app");
    writer.string(bundle.app);
    writer.key("exported_at");
    writer.string(format_rfc3339(bundle.exported_at));
    writer.key("macros");
    writer.begin_array();
    for (const auto& macro : bundle.macros) write_value(writer, macro);
    writer.end_array();
    writer.key("scripts");
    writer.begin_array();
    for (const auto& script : bundle.scripts) write_value(writer, script);
    writer.end_array();
    writer.end_object();
    return writer.take();
}

Result<ExportBundle> read_bundle(std::string_view text) {
    JsonReader reader(text);
    ExportBundle bundle = TRY(read_bundle_value(reader));
    TRY_STATUS(reader.finish());
    return bundle;
}

std::string write_export_result(const ExportResult& result) {
    JsonWriter writer(JsonStyle::Compact);
    writer.begin_object();
    writer.key("path");
    writer.string(result.path);
    writer.key("macro_count");
    writer.unsigned_integer(result.macro_count);
    writer.key("script_count");
    writer.unsigned_integer(result.script_count);
    writer.end_object();
    return writer.take();
}

std::string write_import_result(const ImportResult& result) {
    JsonWriter writer(JsonStyle::Compact);
    writer.begin_object();
    writer.key("macro_count");
    writer.unsigned_integer(result.macro_count);
    writer.key("script_count");
    writer.unsigned_integer(result.script_count);
    writer.key("skipped");
    writer.unsigned_integer(result.skipped);
    writer.end_object();
    return writer.take();
}

}  // namespace dovrenik::backup
