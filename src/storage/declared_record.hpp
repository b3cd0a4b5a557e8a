#pragma once
// What the contract description (contract/records.json) says of one record: its fields in
// the order they are written, each with its key, its type in the description's words
// ("u64", "string?", "MacroEvent[]") and whether a reader takes it absent; a union's
// alternatives by tag. The generated storage/declared_records.hpp lists every record;
// storage/record_check.hpp holds the JSON tables and the structs to them.

#include <span>
#include <string_view>

namespace dovrenik::declared {

enum class Absent {
    Refused,  // a reader fails without the key
    Allowed,  // a reader takes the member's default
};

struct DeclaredField {
    std::string_view key;
    std::string_view type;
    Absent absent;
};

struct DeclaredAlternative {
    std::string_view tag;
    std::span<const DeclaredField> fields;
};

}  // namespace dovrenik::declared
