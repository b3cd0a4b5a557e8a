#pragma once
// Codecs of JSON values: each writes one value byte for byte (JsonWriter) and reads it
// strictly (JsonReader) with the record readers' messages ("invalid type", "invalid
// value"); a codec that can also convert a value kept aside (a tagged union's member)
// has read_kept, its faults placed at the given offset. The tables of storage/json_fields
// put them together into records.

#include <array>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "common/json_writer.hpp"
#include "common/result.hpp"
#include "storage/json_reader.hpp"
#include "storage/timestamp.hpp"

namespace dovrenik::json_fields {

// What a codec reads and writes, in the type words of the contract description ("u64",
// "string?", "MacroEvent[]"): what storage/record_check.hpp compares a table with.
class KindText {
  public:
    constexpr explicit KindText(std::string_view text) { append(text); }
    constexpr KindText& append(std::string_view text) {
        // Beyond the room the description's longest type needs: not a constant expression.
        if (size_ + text.size() > text_.size()) throw std::length_error("a kind text too long");
        for (char letter : text) text_[size_++] = letter;
        return *this;
    }
    constexpr std::string_view view() const { return {text_.data(), size_}; }

  private:
    std::array<char, 64> text_{};
    std::size_t size_ = 0;
};

// "unknown variant `found`, expected one of `a`, `b`".
std::string unknown_variant(std::string_view found, std::span<const std::string_view> names);

// A string naming one of `names`: its index.
Result<std::size_t> read_variant_name(JsonReader& reader, std::span<const std::string_view> names);

struct Text {
    using Value = std::string;
    constexpr KindText kind() const { return KindText("string"); }
    void write(JsonWriter& writer, const std::string& text) const { writer.string(text); }
    Result<std::string> read(JsonReader& reader) const { return read_text(reader); }
    Result<std::string> read_kept(const JsonReader& reader, const JsonScalar& value,
                                  std::size_t at) const {
        return scalar_to_text(reader, value, at);
    }
};

// A time stamp as RFC 3339 text.
struct Time {
    using Value = Timestamp;
    constexpr KindText kind() const { return KindText("time"); }
    void write(JsonWriter& writer, Timestamp instant) const {
        writer.string(format_rfc3339(instant));
    }
    Result<Timestamp> read(JsonReader& reader) const { return read_timestamp(reader); }
    Result<Timestamp> read_kept(const JsonReader& reader, const JsonScalar& value,
                                std::size_t at) const {
        return scalar_to_timestamp(reader, value, at);
    }
};

template <typename Integer>
struct Unsigned {
    using Value = Integer;
    static constexpr std::uint64_t maximum = std::numeric_limits<Integer>::max();
    static constexpr std::string_view name = sizeof(Integer) == 2   ? "u16"
                                             : sizeof(Integer) == 4 ? "u32"
                                                                    : "u64";
    constexpr KindText kind() const { return KindText(name); }
    void write(JsonWriter& writer, Integer value) const { writer.unsigned_integer(value); }
    Result<Integer> read(JsonReader& reader) const {
        return static_cast<Integer>(TRY(read_unsigned(reader, maximum, name)));
    }
    Result<Integer> read_kept(const JsonReader& reader, const JsonScalar& value,
                              std::size_t at) const {
        return static_cast<Integer>(TRY(scalar_to_unsigned(reader, value, maximum, name, at)));
    }
};

struct I32 {
    using Value = std::int32_t;
    static constexpr std::int64_t minimum = std::numeric_limits<std::int32_t>::min();
    static constexpr std::int64_t maximum = std::numeric_limits<std::int32_t>::max();
    constexpr KindText kind() const { return KindText("i32"); }
    void write(JsonWriter& writer, std::int32_t value) const { writer.integer(value); }
    Result<std::int32_t> read(JsonReader& reader) const {
        return static_cast<std::int32_t>(TRY(read_signed(reader, minimum, maximum, "i32")));
    }
    Result<std::int32_t> read_kept(const JsonReader& reader, const JsonScalar& value,
                                   std::size_t at) const {
        return static_cast<std::int32_t>(
            TRY(scalar_to_signed(reader, value, minimum, maximum, "i32", at)));
    }
};

// Written in the shortest form that reads back; null for NaN and the infinities.
struct Number {
    using Value = double;
    constexpr KindText kind() const { return KindText("number"); }
    void write(JsonWriter& writer, double value) const { writer.number(value); }
    Result<double> read(JsonReader& reader) const { return read_double(reader); }
};

struct Boolean {
    using Value = bool;
    constexpr KindText kind() const { return KindText("boolean"); }
    void write(JsonWriter& writer, bool value) const { writer.boolean(value); }
    Result<bool> read(JsonReader& reader) const { return read_bool_value(reader); }
};

// An enumeration written as the name at its index.
template <typename Enum, std::size_t Count>
struct Named {
    using Value = Enum;
    std::string_view type_name;  // the enumeration's name in the contract description
    std::array<std::string_view, Count> names;

    constexpr KindText kind() const { return KindText(type_name); }

    void write(JsonWriter& writer, Enum value) const {
        writer.string(names[static_cast<std::size_t>(value)]);
    }
    Result<Enum> read(JsonReader& reader) const {
        return static_cast<Enum>(TRY(read_variant_name(reader, names)));
    }
    Result<Enum> read_kept(const JsonReader& reader, const JsonScalar& value,
                           std::size_t at) const {
        if (value.kind != JsonKind::String) {
            return reader.error_at(fmt::format("invalid type: {}, expected string or map",
                                               JsonReader::describe(value)),
                                   at);
        }
        for (std::size_t index = 0; index < Count; ++index) {
            if (names[index] == value.text) return static_cast<Enum>(index);
        }
        return reader.error_at(unknown_variant(value.text, names), at);
    }
};

template <typename Enum, typename... Names>
constexpr Named<Enum, sizeof...(Names)> named(std::string_view type_name, Names... names) {
    return {type_name, {std::string_view(names)...}};
}

// null, or the value.
template <typename Codec>
struct Nullable {
    using Value = std::optional<typename Codec::Value>;
    Codec codec;

    constexpr KindText kind() const { return codec.kind().append("?"); }

    void write(JsonWriter& writer, const Value& value) const {
        if (value) {
            codec.write(writer, *value);
        } else {
            writer.null();
        }
    }
    Result<Value> read(JsonReader& reader) const {
        if (TRY(reader.peek_kind()) == JsonKind::Null) {
            TRY_STATUS(reader.read_null());
            return Value();
        }
        return Value(TRY(codec.read(reader)));
    }
};

template <typename Codec>
constexpr Nullable<Codec> nullable(Codec codec) {
    return {codec};
}

// Two values as an array of exactly two.
template <typename Codec>
struct Pair {
    using Value = std::pair<typename Codec::Value, typename Codec::Value>;
    Codec codec;

    constexpr KindText kind() const {
        const KindText inner = codec.kind();
        return KindText("[").append(inner.view()).append(", ").append(inner.view()).append("]");
    }

    void write(JsonWriter& writer, const Value& pair) const {
        writer.begin_array();
        codec.write(writer, pair.first);
        codec.write(writer, pair.second);
        writer.end_array();
    }
    Result<Value> read(JsonReader& reader) const {
        if (TRY(reader.peek_kind()) != JsonKind::Array) {
            return reader.invalid_type("a tuple of size 2");
        }
        TRY_STATUS(reader.begin_array());
        Value pair;
        for (auto* slot : {&pair.first, &pair.second}) {
            if (!TRY(reader.next_element())) {
                return reader.error(fmt::format("invalid length {}, expected a tuple of size 2",
                                                slot == &pair.first ? 0 : 1));
            }
            *slot = TRY(codec.read(reader));
        }
        if (TRY(reader.next_element())) return reader.error("trailing characters");
        return pair;
    }
};

template <typename Codec>
constexpr Pair<Codec> pair_of(Codec codec) {
    return {codec};
}

// A codec that reads with a buffer of its own (a tagged union's kept members) is handed
// one buffer for the whole list.
template <typename Codec>
concept HasScratch = requires {
    typename Codec::Scratch;
};

template <typename Codec>
struct List {
    using Value = std::vector<typename Codec::Value>;
    Codec codec;

    constexpr KindText kind() const { return codec.kind().append("[]"); }

    void write(JsonWriter& writer, const Value& items) const {
        writer.begin_array();
        for (const auto& item : items) codec.write(writer, item);
        writer.end_array();
    }
    Result<Value> read(JsonReader& reader) const {
        TRY_STATUS(begin_sequence(reader));
        Value items;
        if constexpr (HasScratch<Codec>) {
            typename Codec::Scratch scratch;
            while (TRY(reader.next_element())) items.push_back(TRY(codec.read(reader, scratch)));
        } else {
            while (TRY(reader.next_element())) items.push_back(TRY(codec.read(reader)));
        }
        return items;
    }
};

template <typename Codec>
constexpr List<Codec> list_of(Codec codec) {
    return {codec};
}

// A record whose table belongs to another module, through its public reader and writer.
template <typename Record>
struct Stored {
    using Value = Record;
    Result<Record> (*read_record)(JsonReader&);
    void (*write_record)(JsonWriter&, const Record&);

    void write(JsonWriter& writer, const Record& record) const { write_record(writer, record); }
    Result<Record> read(JsonReader& reader) const { return read_record(reader); }
};

// --- whole documents --------------------------------------------------------------------

template <typename Codec>
std::string to_text(const Codec& codec, const typename Codec::Value& value, JsonStyle style,
                    std::size_t reserve = 0) {
    JsonWriter writer(style);
    if (reserve > 0) writer.reserve(reserve);
    codec.write(writer, value);
    return writer.take();
}

// The one value of the text, with nothing but whitespace after it.
template <typename Codec>
Result<typename Codec::Value> read_document(const Codec& codec, std::string_view text) {
    JsonReader reader(text);
    auto value = TRY(codec.read(reader));
    TRY_STATUS(reader.finish());
    return value;
}

}  // namespace dovrenik::json_fields
