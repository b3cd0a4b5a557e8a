/*
 * Reads a tagged object in a single pass, setting known members aside until the tag, which may
 * come last, tells what they mean.
 */
#include "storage/json_fields.hpp"

#include <algorithm>

namespace dovrenik::json_fields {

Result<std::size_t> TaggedMembers::read(JsonReader& reader, std::string_view expected,
                                        std::span<const std::string_view> tags,
                                        std::span<const std::string_view> keys) {
    used_ = 0;
    TRY_STATUS(begin_record(reader, expected));
    std::optional<std::size_t> tag;
    while (const auto key = TRY(reader.next_key())) {
        if (*key == "type") {
            if (tag) return reader.error("duplicate field `type`");
            tag = TRY(read_variant_name(reader, tags));
            continue;
        }
        const auto found = std::find(keys.begin(), keys.end(), *key);
        if (found == keys.end()) {
            TRY_STATUS(reader.skip_value());
            continue;
        }
        // Slots of earlier objects are filled again, and read_scalar sets only the part that goes
        // with the new kind, so the other parts of a slot may be left over from an older value.
        if (used_ == kept_.size()) kept_.emplace_back();
        KeptValue& slot = kept_[used_++];
        slot.field = static_cast<int>(found - keys.begin());
        TRY_STATUS(reader.read_scalar(slot.value));
    }
    end_ = reader.offset();
    if (!tag) return reader.error("missing field `type`");
    return *tag;
}

}  // namespace dovrenik::json_fields
