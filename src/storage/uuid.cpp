/*
 * Makes random lowercase UUID text with libuuid, and checks text for the hyphenated 8-4-4-4-12 hex
 * form in either case.
 */
#include <uuid/uuid.h>

#include "storage/schema.hpp"

namespace dovrenik {

std::string new_uuid() {
    uuid_t bytes;
    uuid_generate_random(bytes);
    // 36 characters and the terminating NUL.
    char text[37];
    uuid_unparse_lower(bytes, text);
    return std::string(text, 36);
}

bool is_valid_uuid(std::string_view text) {
    constexpr std::size_t group_lengths[] = {8, 4, 4, 4, 12};
    std::size_t group = 0;
    std::size_t length = 0;
    for (const char c : text) {
        if (c == '-') {
            // Refusing a fifth hyphen keeps `group` inside the table.
            if (group >= 4 || length != group_lengths[group]) return false;
            ++group;
            length = 0;
            continue;
        }
        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!hex) return false;
        ++length;
    }
    return group == 4 && length == group_lengths[4];
}

}  // namespace dovrenik
