// libFuzzer target for the reader of command arguments: any payload, under every argument
// kind, must be read or refused with one message, never crash, hang or recurse without
// bound. A value nested beyond the reader's limit must always be refused as too deep.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/argument_reader.hpp"
#include "commands/create_schedule_input.hpp"
#include "common/json_value_reading.hpp"
#include "storage/json_reader.hpp"

namespace {

using dovrenik::ArgumentKind;
using dovrenik::ArgumentSpec;

const std::vector<ArgumentSpec>& every_kind() {
    static const std::vector<ArgumentSpec> specs = {
        {"v", ArgumentKind::String},
        {"v", ArgumentKind::Boolean},
        {"v", ArgumentKind::Float},
        {"v", ArgumentKind::U16},
        {"v", ArgumentKind::U32},
        {"v", ArgumentKind::U64},
        {"v", ArgumentKind::Index},
        {"v", ArgumentKind::OptionalString},
        {"v", ArgumentKind::Event},
        {"v", ArgumentKind::Record, &dovrenik::check_create_schedule_input},
    };
    return specs;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 1 << 20) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    nlohmann::json value = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (value.is_discarded()) return 0;
    const bool too_deep = dovrenik::json_nesting_exceeds(value, dovrenik::JsonReader::max_depth);

    nlohmann::json payload = nlohmann::json::object();
    payload["v"] = std::move(value);
    for (const ArgumentSpec& spec : every_kind()) {
        auto read = dovrenik::read_command_arguments("fuzz", std::span(&spec, 1), payload);
        if (too_deep &&
            (read.ok() || read.error().message.find(dovrenik::JsonReader::too_deep_message()) ==
                              std::string::npos)) {
            std::abort();
        }
    }
    // The payload itself as the call's whole argument object.
    (void)dovrenik::read_command_arguments("fuzz", every_kind(), payload["v"]);
    return 0;
}
