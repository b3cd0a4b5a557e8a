/*
 * Turns a JSON string into its index in a list of names, or into a fault that quotes every
 * accepted name in list order.
 */
#include "storage/json_codecs.hpp"

namespace dovrenik::json_fields {

std::string unknown_variant(std::string_view found, std::span<const std::string_view> names) {
    std::string text = fmt::format("unknown variant `{}`, expected one of ", found);
    bool first = true;
    for (const auto name : names) {
        if (!first) text += ", ";
        first = false;
        text += fmt::format("`{}`", name);
    }
    return text;
}

Result<std::size_t> read_variant_name(JsonReader& reader, std::span<const std::string_view> names) {
    const JsonKind kind = TRY(reader.peek_kind());
    if (kind != JsonKind::String) return reader.invalid_type("variant identifier");
    const std::string_view name = TRY(reader.read_string());
    for (std::size_t index = 0; index < names.size(); ++index) {
        if (names[index] == name) return index;
    }
    // The string is already consumed, so the fault is placed just after its closing quotation
    // mark.
    return reader.error(unknown_variant(name, names));
}

}  // namespace dovrenik::json_fields
