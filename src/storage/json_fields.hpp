#pragma once
// Records described once. A table lists a record's fields in their written order, each
// with its key, its member, whether it is required and its codec (storage/json_codecs);
// the same table drives the byte-exact writer and the strict reader, and a table is
// itself the codec of its record inside another one.
//
// Reading a record: an object ("invalid type: ..., expected <name>" otherwise), keys
// byte for byte, a repeated key refused at its second occurrence, unknown keys skipped,
// the first absent required key (in table order) reported just after the object, absent
// optional keys leaving the member's default. A union tagged by "type" is read in one
// pass with its members kept aside, so its faults are placed just after its object.

#include <array>
#include <bitset>
#include <optional>
#include <span>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "common/json_writer.hpp"
#include "common/result.hpp"
#include "storage/json_codecs.hpp"
#include "storage/json_reader.hpp"

namespace dovrenik::json_fields {

// --- fields and tables ------------------------------------------------------------------

constexpr std::string_view without_prefix(std::string_view text, std::string_view prefix) {
    return text.starts_with(prefix) ? text.substr(prefix.size()) : text;
}

// What `visit` answers for the element of `items` at `index` (which must be one of them).
template <typename Tuple, typename Visit>
auto visit_at(const Tuple& items, std::size_t index, Visit& visit) {
    using Answer = decltype(visit(std::get<0>(items)));
    std::optional<Answer> answer;
    std::size_t at = 0;
    const auto visit_one = [&](const auto& item) {
        if (at++ != index) return false;
        answer.emplace(visit(item));
        return true;
    };
    std::apply([&](const auto&... item) { (void)(visit_one(item) || ...); }, items);
    return std::move(*answer);
}

enum class Presence { Required, Defaulted };

template <typename Record, typename Member, typename Codec>
struct Field {
    static_assert(std::is_same_v<typename Codec::Value, Member>, "a codec of the member's type");
    std::string_view key;
    Member Record::*member;
    Presence presence;
    Codec codec;
};

template <typename Record, typename Member, typename Codec>
constexpr Field<Record, Member, Codec> required(std::string_view key, Member Record::*member,
                                                Codec codec) {
    return {key, member, Presence::Required, codec};
}

// Absent: the member keeps its default.
template <typename Record, typename Member, typename Codec>
constexpr Field<Record, Member, Codec> defaulted(std::string_view key, Member Record::*member,
                                                 Codec codec) {
    return {key, member, Presence::Defaulted, codec};
}

template <typename Record, typename... Fields>
struct Table {
    using Value = Record;
    static constexpr std::size_t count = sizeof...(Fields);
    // "struct MacroData" for the reader's type fault; a union's alternative: its tag.
    std::string_view name;
    std::tuple<Fields...> fields;

    // The record's name: "MacroData".
    constexpr KindText kind() const { return KindText(without_prefix(name, "struct ")); }

    constexpr std::array<std::string_view, count> keys() const {
        return std::apply([](const auto&... field) { return std::array{field.key...}; }, fields);
    }
    constexpr int index_of(std::string_view key) const {
        const auto all = keys();
        for (std::size_t index = 0; index < count; ++index) {
            if (all[index] == key) return static_cast<int>(index);
        }
        return -1;
    }
    // The first required field not seen, in table order.
    std::optional<std::string_view> first_missing(const std::bitset<count>& seen) const {
        std::optional<std::string_view> missing;
        std::size_t index = 0;
        const auto absent = [&](const auto& field) {
            const bool is_seen = seen[index++];
            const bool is_missing = field.presence == Presence::Required && !is_seen;
            if (is_missing) missing = field.key;
            return is_missing;
        };
        std::apply([&](const auto&... field) { (void)(absent(field) || ...); }, fields);
        return missing;
    }
    template <typename Visit>
    auto with_field(std::size_t index, Visit&& visit) const {
        return visit_at(fields, index, visit);
    }

    void write_members(JsonWriter& writer, const Record& record) const {
        std::apply(
            [&](const auto&... field) {
                ((writer.key(field.key), field.codec.write(writer, record.*field.member)), ...);
            },
            fields);
    }
    void write(JsonWriter& writer, const Record& record) const {
        writer.begin_object();
        write_members(writer, record);
        writer.end_object();
    }

    Result<Record> read(JsonReader& reader) const {
        TRY_STATUS(begin_record(reader, name));
        Record record{};
        std::bitset<count> seen;
        while (const auto key = TRY(reader.next_key())) {
            const int index = index_of(*key);
            if (index < 0) {
                TRY_STATUS(reader.skip_value());
                continue;
            }
            if (seen[index]) {
                return reader.error(fmt::format("duplicate field `{}`", keys()[index]));
            }
            seen[index] = true;
            TRY_STATUS(with_field(index, [&](const auto& field) -> Status {
                record.*field.member = TRY(field.codec.read(reader));
                return {};
            }));
        }
        if (const auto missing = first_missing(seen)) {
            return reader.error(fmt::format("missing field `{}`", *missing));
        }
        return record;
    }
};

template <typename Record, typename... Fields>
constexpr Table<Record, Fields...> table(std::string_view name, Fields... fields) {
    return {name, {fields...}};
}

// --- unions tagged by "type" ------------------------------------------------------------

struct KeptValue {
    int field = -1;
    JsonScalar value;
};

// The members of a tagged object: the tag read, the other members that are a field of
// some alternative kept aside (with their kinds) in the order met, the rest skipped.
class TaggedMembers {
  public:
    // Answers the tag's index; `keys` are those of all alternatives, and a kept member
    // holds the index of its key among them.
    Result<std::size_t> read(JsonReader& reader, std::string_view expected,
                             std::span<const std::string_view> tags,
                             std::span<const std::string_view> keys);

    const KeptValue* begin() const { return kept_.data(); }
    const KeptValue* end() const { return kept_.data() + used_; }
    // Just after the object: where the faults of kept members are placed.
    std::size_t end_offset() const { return end_; }

  private:
    std::vector<KeptValue> kept_;  // reused from one object to the next
    std::size_t used_ = 0;
    std::size_t end_ = 0;
};

// When a key repeats in a tagged object.
enum class RepeatCheck {
    AsMet,        // in the order met, among the conversions
    BeforeValues  // before any value is converted
};

template <typename Variant, typename... Alternatives>
struct Tagged {
    using Value = Variant;
    using Scratch = TaggedMembers;
    static constexpr std::size_t count = sizeof...(Alternatives);
    static constexpr std::size_t key_room = (Alternatives::count + ...);

    std::string_view name;  // "internally tagged enum MacroEvent"
    RepeatCheck repeats;
    std::tuple<Alternatives...> alternatives;
    // The keys of all alternatives, each once, and per alternative the index of each key
    // among its own fields (-1: not one of them).
    std::array<std::string_view, key_room> keys{};
    std::size_t key_count = 0;
    std::array<std::array<int, key_room>, count> own_field{};

    // The union's name: "MacroEvent".
    constexpr KindText kind() const {
        return KindText(without_prefix(name, "internally tagged enum "));
    }

    constexpr Tagged(std::string_view name, RepeatCheck repeats, Alternatives... alternatives)
        : name(name), repeats(repeats), alternatives(alternatives...) {
        static_assert(std::variant_size_v<Variant> == count);
        (add_keys(alternatives), ...);
        std::size_t tag = 0;
        const auto number = [&](const auto& alternative) {
            for (std::size_t key = 0; key < key_count; ++key) {
                own_field[tag][key] = alternative.index_of(keys[key]);
            }
            ++tag;
        };
        (number(alternatives), ...);
    }

    void write(JsonWriter& writer, const Variant& value) const {
        writer.begin_object();
        writer.key("type");
        with_alternative(value.index(), [&](const auto& alternative) {
            writer.string(alternative.name);
            alternative.write_members(
                writer, std::get<typename std::decay_t<decltype(alternative)>::Value>(value));
            return 0;
        });
        writer.end_object();
    }

    Result<Variant> read(JsonReader& reader) const {
        TaggedMembers members;
        return read(reader, members);
    }
    Result<Variant> read(JsonReader& reader, TaggedMembers& members) const {
        const std::array<std::string_view, count> tags =
            std::apply([](const auto&... alternative) { return std::array{alternative.name...}; },
                       alternatives);
        const std::size_t tag =
            TRY(members.read(reader, name, tags, std::span(keys.data(), key_count)));
        return with_alternative(tag, [&](const auto& alternative) -> Result<Variant> {
            return Variant(TRY(build(reader, members, alternative, own_field[tag])));
        });
    }

  private:
    template <typename Alternative>
    constexpr void add_keys(const Alternative& alternative) {
        std::apply(
            [&](const auto&... field) {
                ((key_index(field.key) < 0 ? (keys[key_count++] = field.key, 0) : 0), ...);
            },
            alternative.fields);
    }
    constexpr int key_index(std::string_view key) const {
        for (std::size_t index = 0; index < key_count; ++index) {
            if (keys[index] == key) return static_cast<int>(index);
        }
        return -1;
    }

    template <typename Visit>
    auto with_alternative(std::size_t index, Visit&& visit) const {
        return visit_at(alternatives, index, visit);
    }

    template <typename Alternative>
    Result<typename Alternative::Value> build(const JsonReader& reader,
                                              const TaggedMembers& members,
                                              const Alternative& alternative,
                                              const std::array<int, key_room>& fields) const {
        const std::size_t at = members.end_offset();
        const auto field_of = [&](const KeptValue& kept) {
            return fields[static_cast<std::size_t>(kept.field)];
        };
        std::bitset<Alternative::count> seen;
        const auto repeated = [&](int field) -> Status {
            if (!seen[field]) {
                seen[field] = true;
                return {};
            }
            return reader.error_at(fmt::format("duplicate field `{}`", alternative.keys()[field]),
                                   at);
        };
        if (repeats == RepeatCheck::BeforeValues) {
            for (const KeptValue& kept : members) {
                if (const int field = field_of(kept); field >= 0) TRY_STATUS(repeated(field));
            }
            seen.reset();
        }
        typename Alternative::Value value{};
        for (const KeptValue& kept : members) {
            const int field = field_of(kept);
            if (field < 0) continue;
            TRY_STATUS(repeated(field));
            TRY_STATUS(alternative.with_field(field, [&](const auto& member) -> Status {
                value.*member.member = TRY(member.codec.read_kept(reader, kept.value, at));
                return {};
            }));
        }
        if (const auto missing = alternative.first_missing(seen)) {
            return reader.error_at(fmt::format("missing field `{}`", *missing), at);
        }
        return value;
    }
};

template <typename Variant, typename... Alternatives>
constexpr Tagged<Variant, Alternatives...> tagged(std::string_view name, RepeatCheck repeats,
                                                  Alternatives... alternatives) {
    return Tagged<Variant, Alternatives...>(name, repeats, alternatives...);
}

}  // namespace dovrenik::json_fields
