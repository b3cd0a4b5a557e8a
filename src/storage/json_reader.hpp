#pragma once
// A strict pull reader over JSON text. Nothing is built but what the caller asks for, so
// a large document (a macro of 100,000 steps) is read in one pass without a tree.
//
// Every fault is one message. With positions on (text from a file), the message ends in
// " at line L column C": the 1-based line and the 1-based column, in characters, of the
// place where the reader stood when it noticed the fault, i.e. of the first character
// it had not yet taken (an unexpected character, the character after a bad value, the
// character after the '}' that ended an object lacking a key).

#include <bitset>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "storage/timestamp.hpp"

namespace dovrenik {

enum class JsonKind { Null, Boolean, Number, String, Object, Array };

struct JsonNumber {
    enum class Kind { Unsigned, Negative, Float };
    Kind kind = Kind::Unsigned;
    std::uint64_t unsigned_value = 0;  // Kind::Unsigned
    std::int64_t negative_value = 0;   // Kind::Negative (always below zero)
    double float_value = 0;            // Kind::Float: a fraction, an exponent, or beyond 64 bits
};

// One scalar kept aside with its kind; containers keep only their kind.
struct JsonScalar {
    JsonKind kind = JsonKind::Null;
    bool boolean = false;
    JsonNumber number;
    std::string text;
};

class JsonReader {
  public:
    // Containers nested deeper than this are refused, so no input can exhaust the stack.
    static constexpr int max_depth = 128;
    // The refusal of a value nested deeper than max_depth, shared by every reader of
    // outside JSON.
    static std::string too_deep_message();

    explicit JsonReader(std::string_view text, bool with_positions = true);

    // What the next value is (whitespace skipped). Fails at the end of the text or at a
    // character that starts no value.
    Result<JsonKind> peek_kind();

    // Objects: begin_object takes '{'; next_key answers the next key (its ':' taken) or
    // none when the object ends (its '}' taken). The key's view lasts until the next call.
    Status begin_object();
    Result<std::optional<std::string_view>> next_key();
    // Arrays: begin_array takes '['; next_element answers true when a value follows and
    // false when the array ends (its ']' taken).
    Status begin_array();
    Result<bool> next_element();

    Result<std::string_view> read_string();  // valid until the next read
    Result<JsonNumber> read_number();
    Result<bool> read_boolean();
    Status read_null();
    Status skip_value();
    // Reads any scalar into `out`; a container is skipped and only its kind kept.
    Status read_scalar(JsonScalar& out);
    // After the document's one value: only whitespace may follow.
    Status finish();

    // The error `message` at the reader's current place.
    Error error(std::string message) const;
    // The error `message` at a place remembered with `offset()`.
    Error error_at(std::string message, std::size_t offset) const;
    std::size_t offset() const { return position_; }

    // "invalid type: <what is next>, expected <expected>". A scalar is taken so that the
    // message can show it; a container is left in place.
    Error invalid_type(std::string_view expected);
    // The "invalid type" description of a value already kept.
    static std::string describe(const JsonScalar& value);
    static std::string describe(const JsonNumber& number);

  private:
    void skip_whitespace();
    Result<std::string_view> scan_string();
    Status open(char bracket);
    Status take_literal(std::string_view literal);

    std::string_view text_;
    std::size_t position_ = 0;
    bool with_positions_;
    int depth_ = 0;
    // Per open container: whether a member or element has been read in it yet.
    std::bitset<max_depth + 1> has_items_;
    // Per open container: whether it is an object (else an array).
    std::bitset<max_depth + 1> in_object_;
    std::string scratch_;
};

// The start of a record: "invalid type: ..., expected <expected>" unless an object
// follows (expected is e.g. "struct ExportBundle"); the '{' is taken.
Status begin_record(JsonReader& reader, std::string_view expected);
// The start of a list: "invalid type: ..., expected a sequence" unless an array follows.
Status begin_sequence(JsonReader& reader);

// Typed values with the record readers' messages ("invalid type", "invalid value").
Result<std::uint64_t> read_unsigned(JsonReader& reader, std::uint64_t maximum,
                                    std::string_view expected);
Result<std::int64_t> read_signed(JsonReader& reader, std::int64_t minimum, std::int64_t maximum,
                                 std::string_view expected);
Result<double> read_double(JsonReader& reader);
Result<bool> read_bool_value(JsonReader& reader);
Result<std::string> read_text(JsonReader& reader);
// A time stamp: a string in RFC 3339 form (any offset, converted to UTC).
Result<Timestamp> read_timestamp(JsonReader& reader);

// The same conversions for a value kept aside (tagged unions); errors are placed at `offset`.
Result<std::uint64_t> scalar_to_unsigned(const JsonReader& reader, const JsonScalar& value,
                                         std::uint64_t maximum, std::string_view expected,
                                         std::size_t offset);
Result<std::int64_t> scalar_to_signed(const JsonReader& reader, const JsonScalar& value,
                                      std::int64_t minimum, std::int64_t maximum,
                                      std::string_view expected, std::size_t offset);
Result<std::string> scalar_to_text(const JsonReader& reader, const JsonScalar& value,
                                   std::size_t offset);
Result<Timestamp> scalar_to_timestamp(const JsonReader& reader, const JsonScalar& value,
                                      std::size_t offset);

}  // namespace dovrenik
