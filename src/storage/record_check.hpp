#pragma once
// Holds a record's C++ side to its entry in the contract description, at compile time:
//
//     static_assert(holds<Described<macro_data, declared::records::MacroData>>);
//
// fails the build when the struct has a member more or less than the entry has fields,
// or when the JSON table's keys, their order, which may be absent, or what each codec
// reads differ from the entry (a union: each alternative, by tag, and its struct; an
// enumeration: its names). The compiler names the table and the entry in the failing
// instantiation.

#include <array>
#include <cstddef>
#include <span>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "storage/declared_record.hpp"
#include "storage/json_fields.hpp"

namespace dovrenik::record_check {

// Converts to any member type; only ever named inside an unevaluated brace list.
struct AnyMember {
    template <typename Member>
    operator Member() const;  // NOLINT(google-explicit-constructor): that is its purpose
};

template <typename Record, typename... Members>
concept BracedWith = requires {
    Record{std::declval<Members>()...};
};

// The number of members of an aggregate: the longest brace list it takes.
template <typename Record, typename... Members>
consteval std::size_t member_count() {
    if constexpr (BracedWith<Record, Members..., AnyMember>) {
        return member_count<Record, Members..., AnyMember>();
    } else {
        return sizeof...(Members);
    }
}

template <typename Table>
constexpr bool fields_match(const Table& table, std::span<const declared::DeclaredField> fields) {
    if (Table::count != fields.size()) return false;
    bool same = true;
    std::size_t index = 0;
    const auto compare = [&](const auto& field) {
        const declared::DeclaredField& declared = fields[index++];
        const bool may_be_absent = field.presence == json_fields::Presence::Defaulted;
        same = same && field.key == declared.key && field.codec.kind().view() == declared.type &&
               may_be_absent == (declared.absent == declared::Absent::Allowed);
    };
    std::apply([&](const auto&... field) { (compare(field), ...); }, table.fields);
    return same;
}

template <typename Table>
constexpr bool members_match(const Table&, std::span<const declared::DeclaredField> fields) {
    return member_count<typename Table::Value>() == fields.size();
}

template <typename Tagged>
constexpr bool alternatives_match(const Tagged& tagged,
                                  std::span<const declared::DeclaredAlternative> alternatives) {
    if (Tagged::count != alternatives.size()) return false;
    bool same = true;
    std::size_t index = 0;
    const auto compare = [&](const auto& alternative) {
        const declared::DeclaredAlternative& declared = alternatives[index++];
        same = same && alternative.name == declared.tag &&
               fields_match(alternative, declared.fields) &&
               members_match(alternative, declared.fields);
    };
    std::apply([&](const auto&... alternative) { (compare(alternative), ...); },
               tagged.alternatives);
    return same;
}

template <typename Enum, std::size_t Count, std::size_t DeclaredCount>
constexpr bool values_match(const json_fields::Named<Enum, Count>& named,
                            const std::array<std::string_view, DeclaredCount>& values) {
    if (Count != DeclaredCount) return false;
    for (std::size_t index = 0; index < Count; ++index) {
        if (named.names[index] != values[index]) return false;
    }
    return true;
}

// A record's table (json_fields::table) against its entry.
template <const auto& table, const auto& entry>
struct Described {
    static_assert(members_match(table, entry),
                  "the struct of this record has a member more or less than its entry in "
                  "contract/records.json has fields");
    static_assert(fields_match(table, entry),
                  "this JSON table's keys, their order, which may be absent or their types "
                  "differ from its entry in contract/records.json");
    static constexpr bool ok = true;
};

// A union's table (json_fields::tagged) against its entry.
template <const auto& tagged, const auto& entry>
struct DescribedUnion {
    static_assert(alternatives_match(tagged, entry),
                  "this union's alternatives (their tags, fields or structs) differ from its "
                  "entry in contract/records.json");
    static constexpr bool ok = true;
};

// An enumeration's names (json_fields::named) against its entry.
template <const auto& named, const auto& entry>
struct DescribedEnum {
    static_assert(values_match(named, entry),
                  "this enumeration's names differ from its entry in contract/records.json");
    static constexpr bool ok = true;
};

// Instantiates a check, so that its assertions are made.
template <typename Check>
inline constexpr bool holds = Check::ok;

// A record read by hand rather than by a table: its keys in order, which of them may be
// absent, and its struct's member count.
template <typename Record, std::size_t Count>
constexpr bool keys_match(const std::array<std::string_view, Count>& keys,
                          const std::array<bool, Count>& may_be_absent,
                          std::span<const declared::DeclaredField> fields) {
    if (Count != fields.size() || member_count<Record>() != Count) return false;
    for (std::size_t index = 0; index < Count; ++index) {
        const bool absent = fields[index].absent == declared::Absent::Allowed;
        if (keys[index] != fields[index].key || may_be_absent[index] != absent) return false;
    }
    return true;
}

}  // namespace dovrenik::record_check
