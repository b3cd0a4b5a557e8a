// libFuzzer target for the strict JSON reader and the record readers that stand on it:
// any input must give a record or one message, never a crash, a hang or a deep recursion.
// Whatever reads must write and read back to the same record.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "storage/json_reader.hpp"
#include "storage/schema_json.hpp"

namespace {

template <typename Record>
void check_round_trip(const dovrenik::Result<Record>& read,
                      dovrenik::Result<Record> (*reader)(std::string_view)) {
    if (!read.ok()) return;
    for (const auto style : {dovrenik::JsonStyle::Pretty, dovrenik::JsonStyle::Compact}) {
        const std::string text = dovrenik::write_json(*read, style);
        const auto again = reader(text);
        if (!again.ok() || !(*again == *read)) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 1 << 20) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    dovrenik::JsonReader reader(text);
    if (reader.skip_value().ok()) (void)reader.finish();

    check_round_trip(dovrenik::read_macro_data(text), dovrenik::read_macro_data);
    check_round_trip(dovrenik::read_macro_index(text), dovrenik::read_macro_index);
    check_round_trip(dovrenik::read_script_data(text), dovrenik::read_script_data);
    check_round_trip(dovrenik::read_script_index(text), dovrenik::read_script_index);
    check_round_trip(dovrenik::read_schedule_list(text), dovrenik::read_schedule_list);
    check_round_trip(dovrenik::read_log_entries(text), dovrenik::read_log_entries);
    // Settings hold a double: NaN cannot compare equal, and a non-finite value is
    // written as null, which the reader refuses by design.
    (void)dovrenik::read_app_settings(text);
    return 0;
}
