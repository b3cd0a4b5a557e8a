/*
 * Pulls JSON values one by one from a text, moving position_ forward and noting for each open
 * container whether it is an object and has yielded an item. A caller opens a container, then
 * alternates next_key or next_element with one read of the value until the end is answered, which
 * also closes the container. The scalar_to functions convert a value taken earlier and place
 * faults at a given offset; the free read functions take and convert in one go. A string view
 * handed out may point into scratch_, so it must be used or copied before another string is read.
 */
#include "storage/json_reader.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include <fmt/format.h>

#include "common/json_writer.hpp"
#include "common/text.hpp"

namespace dovrenik {
namespace {

bool is_whitespace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
// True for the bytes 10xxxxxx, which continue a UTF-8 character and so do not start a new column.
bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string invalid_value_message(std::string_view number_text, std::string_view expected) {
    return fmt::format("invalid value: integer `{}`, expected {}", number_text, expected);
}

// The text is rebuilt from the parsed value, not cut from the input, so a message may spell a
// number differently from the document.
std::string number_text(const JsonNumber& number) {
    switch (number.kind) {
        case JsonNumber::Kind::Unsigned:
            return std::to_string(number.unsigned_value);
        case JsonNumber::Kind::Negative:
            return std::to_string(number.negative_value);
        case JsonNumber::Kind::Float:
            return format_json_double(number.float_value);
    }
    return {};
}

}  // namespace

JsonReader::JsonReader(std::string_view text, bool with_positions)
    : text_(text), with_positions_(with_positions) {}

std::string JsonReader::too_deep_message() {
    return fmt::format("nesting deeper than {} levels is not accepted", max_depth);
}

// Places the fault at the current position, so what a caller has consumed beforehand decides where
// the message points.
Error JsonReader::error(std::string message) const {
    return error_at(std::move(message), position_);
}

Error JsonReader::error_at(std::string message, std::size_t offset) const {
    if (!with_positions_) return Error(std::move(message));
    offset = std::min(offset, text_.size());
    std::size_t line = 1;
    std::size_t line_start = 0;
    for (std::size_t i = 0; i < offset; ++i) {
        if (text_[i] == '\n') {
            ++line;
            line_start = i + 1;
        }
    }
    std::size_t column = 1;
    // Columns count characters, not bytes: a two-byte letter before the offset adds one.
    for (std::size_t i = line_start; i < offset; ++i) {
        if (!is_continuation(static_cast<unsigned char>(text_[i]))) ++column;
    }
    return Error(fmt::format("{} at line {} column {}", message, line, column));
}

void JsonReader::skip_whitespace() {
    while (position_ < text_.size() && is_whitespace(text_[position_])) ++position_;
}

// Judges by the first character alone, so `tru` is a Boolean here and fails only when the literal
// is read. Nothing but whitespace is consumed, so asking again gives the same answer.
Result<JsonKind> JsonReader::peek_kind() {
    skip_whitespace();
    if (position_ >= text_.size()) return error("EOF while parsing a value");
    switch (text_[position_]) {
        case '{':
            return JsonKind::Object;
        case '[':
            return JsonKind::Array;
        case '"':
            return JsonKind::String;
        case 't':
        case 'f':
            return JsonKind::Boolean;
        case 'n':
            return JsonKind::Null;
        default:
            if (text_[position_] == '-' || is_digit(text_[position_])) return JsonKind::Number;
            return error("expected value");
    }
}

Status JsonReader::open(char bracket) {
    const JsonKind kind = TRY(peek_kind());
    const JsonKind wanted = bracket == '{' ? JsonKind::Object : JsonKind::Array;
    if (kind != wanted) return error(bracket == '{' ? "expected `{`" : "expected `[`");
    // Checked before anything changes. Depth may reach max_depth itself, and the per-level arrays
    // are indexed by the depth after the increment, so they need an entry at that index.
    if (depth_ >= max_depth) {
        return error(too_deep_message());
    }
    ++position_;
    ++depth_;
    // The entry may still be set from an earlier container at the same depth; left so, the first
    // item would be refused for want of a comma.
    has_items_[depth_] = false;
    in_object_[depth_] = bracket == '{';
    return {};
}

Status JsonReader::begin_object() { return open('{'); }
Status JsonReader::begin_array() { return open('['); }

// Answers the next key with its colon consumed, or an empty optional once the closing brace is
// consumed and the level left. The innermost open container must be an object, and the value of
// the previous key must have been read or skipped, or its first character is taken for a missing
// comma.
Result<std::optional<std::string_view>> JsonReader::next_key() {
    skip_whitespace();
    if (position_ >= text_.size()) return error("EOF while parsing an object");
    char c = text_[position_];
    if (c == '}') {
        ++position_;
        --depth_;
        return std::optional<std::string_view>();
    }
    if (has_items_[depth_]) {
        if (c != ',') return error("expected `,` or `}`");
        ++position_;
        skip_whitespace();
        if (position_ >= text_.size()) return error("EOF while parsing an object");
        c = text_[position_];
        // A brace straight after `{` ended the object above; here a comma came first, so
        // `{"a":1,}` is refused.
        if (c == '}') return error("trailing comma");
    }
    if (c != '"') return error("key must be a string");
    const std::string_view key = TRY(scan_string());
    skip_whitespace();
    if (position_ >= text_.size()) return error("EOF while parsing an object");
    if (text_[position_] != ':') return error("expected `:`");
    ++position_;
    // Set only now that key and colon are complete. The key's view is still good, as nothing since
    // scan_string has touched scratch_.
    has_items_[depth_] = true;
    return std::optional<std::string_view>(key);
}

// Answers true with the position before the element, which the caller must then read, or false
// once the closing bracket is consumed. The element itself is not looked at: in `[,1]` the first
// call answers true, and the read that follows reports "expected value".
Result<bool> JsonReader::next_element() {
    skip_whitespace();
    if (position_ >= text_.size()) return error("EOF while parsing a list");
    char c = text_[position_];
    if (c == ']') {
        ++position_;
        --depth_;
        return false;
    }
    if (has_items_[depth_]) {
        if (c != ',') return error("expected `,` or `]`");
        ++position_;
        skip_whitespace();
        if (position_ >= text_.size()) return error("EOF while parsing a list");
        if (text_[position_] == ']') return error("trailing comma");
    }
    has_items_[depth_] = true;
    return true;
}

// Must be called with the position on the opening quotation mark. A string without escapes is
// answered as a view of the text itself, with no copy. The first escape moves the string into
// scratch_, and from then on each piece is appended there; that view lasts only until another
// string with an escape is scanned.
Result<std::string_view> JsonReader::scan_string() {
    ++position_;  // the opening quotation mark
    const std::size_t start = position_;
    bool decoded = false;
    while (true) {
        if (position_ >= text_.size()) return error("EOF while parsing a string");
        const auto byte = static_cast<unsigned char>(text_[position_]);
        if (byte == '"') {
            const std::size_t end = position_++;
            if (!decoded) return text_.substr(start, end - start);
            return std::string_view(scratch_);
        }
        // Raw control characters, line breaks and tabs included, are refused; they must be written
        // as escapes.
        if (byte < 0x20) {
            return error("control character (\\u0000-\\u001F) found while parsing a string");
        }
        if (byte == '\\') {
            if (!decoded) {
                // Copies what was scanned before the backslash and drops the previous string's
                // content: for `ab\n` scratch_ starts as "ab" and then gets the line feed.
                scratch_.assign(text_.data() + start, position_ - start);
                decoded = true;
            }
            ++position_;
            if (position_ >= text_.size()) return error("EOF while parsing a string");
            const char escape = text_[position_++];
            switch (escape) {
                case '"':
                    scratch_.push_back('"');
                    break;
                case '\\':
                    scratch_.push_back('\\');
                    break;
                case '/':
                    scratch_.push_back('/');
                    break;
                case 'b':
                    scratch_.push_back('\b');
                    break;
                case 'f':
                    scratch_.push_back('\f');
                    break;
                case 'n':
                    scratch_.push_back('\n');
                    break;
                case 'r':
                    scratch_.push_back('\r');
                    break;
                case 't':
                    scratch_.push_back('\t');
                    break;
                case 'u': {
                    const auto read_hex4 = [&]() -> Result<std::uint32_t> {
                        std::uint32_t value = 0;
                        for (int i = 0; i < 4; ++i) {
                            if (position_ >= text_.size())
                                return error("EOF while parsing a string");
                            const int digit = hex_value(text_[position_]);
                            if (digit < 0) return error("invalid escape");
                            value = value * 16 + static_cast<std::uint32_t>(digit);
                            ++position_;
                        }
                        return value;
                    };
                    std::uint32_t code_point = TRY(read_hex4());
                    // A trailing surrogate is valid only as the second half of a pair, which the
                    // branch below consumes, so one met here stands alone.
                    if (code_point >= 0xDC00 && code_point <= 0xDFFF) {
                        return error("lone trailing surrogate in hex escape");
                    }
                    if (code_point >= 0xD800 && code_point <= 0xDBFF) {
                        // The position is at most the text's size here, so substr does not throw;
                        // at the end of the text it gives an empty view, reported as a lone
                        // surrogate, not as EOF.
                        if (text_.substr(position_, 2) != "\\u") {
                            return error("lone leading surrogate in hex escape");
                        }
                        position_ += 2;
                        const std::uint32_t low = TRY(read_hex4());
                        if (low < 0xDC00 || low > 0xDFFF) {
                            return error("lone leading surrogate in hex escape");
                        }
                        code_point = 0x10000 + ((code_point - 0xD800) << 10) + (low - 0xDC00);
                    }
                    text::append_utf8(scratch_, code_point);
                    break;
                }
                default:
                    // Steps back so that the fault points at the unknown letter, not after it.
                    --position_;
                    return error("invalid escape");
            }
            continue;
        }
        std::size_t length = 1;
        // A character of several bytes is checked and passed as a whole, so the loop never lands
        // on one of its continuation bytes.
        if (byte >= 0x80) {
            const text::Step step = text::decode_at(text_, position_);
            length = step.well_formed ? step.length : 0;
            if (length == 0) return error("invalid UTF-8 in string");
        }
        // Before the first escape nothing is copied, since the answer may still be a plain view of
        // the text.
        if (decoded) scratch_.append(text_.data() + position_, length);
        position_ += length;
    }
}

Result<std::string_view> JsonReader::read_string() {
    const JsonKind kind = TRY(peek_kind());
    if (kind != JsonKind::String) return error("expected string");
    return scan_string();
}

// Checks the JSON grammar by hand while summing up the integer digits, then chooses the kind:
// unsigned if it fits 64 bits, negative down to INT64_MIN, otherwise floating point. So
// 18446744073709551615 is Unsigned, one more is Float, and 1.0 is Float though it is whole.
Result<JsonNumber> JsonReader::read_number() {
    const JsonKind kind = TRY(peek_kind());
    if (kind != JsonKind::Number) return error("expected number");
    const std::size_t start = position_;
    const bool negative = text_[position_] == '-';
    if (negative) ++position_;
    if (position_ >= text_.size()) return error("EOF while parsing a value");
    if (!is_digit(text_[position_])) return error("invalid number");

    std::uint64_t magnitude = 0;
    bool overflow = false;
    if (text_[position_] == '0') {
        ++position_;
        // A leading zero must stand alone: 0 and 0.5 pass, 01 does not.
        if (position_ < text_.size() && is_digit(text_[position_])) return error("invalid number");
    } else {
        while (position_ < text_.size() && is_digit(text_[position_])) {
            const auto digit = static_cast<std::uint64_t>(text_[position_] - '0');
            // Tests before multiplying, as the product would wrap around. With magnitude
            // 1844674407370955161 a digit 5 still fits and gives UINT64_MAX, while a digit 6 does
            // not. Once set, the flag stays, and the remaining digits are only passed over.
            if (magnitude > (UINT64_MAX - digit) / 10) overflow = true;
            if (!overflow) magnitude = magnitude * 10 + digit;
            ++position_;
        }
    }
    bool is_float = false;
    if (position_ < text_.size() && text_[position_] == '.') {
        is_float = true;
        ++position_;
        if (position_ >= text_.size()) return error("EOF while parsing a value");
        if (!is_digit(text_[position_])) return error("invalid number");
        while (position_ < text_.size() && is_digit(text_[position_])) ++position_;
    }
    if (position_ < text_.size() && (text_[position_] == 'e' || text_[position_] == 'E')) {
        is_float = true;
        ++position_;
        if (position_ < text_.size() && (text_[position_] == '+' || text_[position_] == '-')) {
            ++position_;
        }
        if (position_ >= text_.size()) return error("EOF while parsing a value");
        if (!is_digit(text_[position_])) return error("invalid number");
        while (position_ < text_.size() && is_digit(text_[position_])) ++position_;
    }

    JsonNumber number;
    constexpr std::uint64_t negative_limit = std::uint64_t{1} << 63;  // |INT64_MIN|
    if (!is_float && !overflow && !negative) {
        number.kind = JsonNumber::Kind::Unsigned;
        number.unsigned_value = magnitude;
        return number;
    }
    if (!is_float && !overflow && negative && magnitude <= negative_limit) {
        if (magnitude == 0) {
            // -0 is an integer zero.
            number.kind = JsonNumber::Kind::Unsigned;
            return number;
        }
        number.kind = JsonNumber::Kind::Negative;
        // 2^63 has no positive int64_t, so the lowest value is named directly; the cast and
        // negation serve only the magnitudes below it.
        number.negative_value =
            magnitude == negative_limit ? INT64_MIN : -static_cast<std::int64_t>(magnitude);
        return number;
    }
    // A fraction, an exponent, or an integer beyond 64 bits: a floating-point value.
    const std::string_view token = text_.substr(start, position_ - start);
    double value = 0;
    const auto [end, status] = std::from_chars(token.data(), token.data() + token.size(), value);
    // from_chars gives the same status for too large and too small and leaves value unset, so
    // strtod decides: 1e400 becomes infinite and is refused, 1e-400 becomes 0. The copy is there
    // because strtod needs a terminated string.
    if (status == std::errc::result_out_of_range) {
        // Underflow reads as zero or a subnormal; only overflow is refused.
        const std::string copy(token);
        value = std::strtod(copy.c_str(), nullptr);
        // Unlike the grammar faults above, this one points at the number's first character.
        if (std::abs(value) == HUGE_VAL) return error_at("number out of range", start);
    } else if (status != std::errc() || end != token.data() + token.size()) {
        return error_at("invalid number", start);
    }
    number.kind = JsonNumber::Kind::Float;
    number.float_value = value;
    return number;
}

// Stops at the first character that differs, so the fault points there. What follows the literal
// is left to the next call: after `truex` the x is met by next_key, next_element or finish.
Status JsonReader::take_literal(std::string_view literal) {
    for (const char c : literal) {
        if (position_ >= text_.size()) return error("EOF while parsing a value");
        if (text_[position_] != c) return error("expected ident");
        ++position_;
    }
    return {};
}

Result<bool> JsonReader::read_boolean() {
    const JsonKind kind = TRY(peek_kind());
    if (kind != JsonKind::Boolean) return error("expected boolean");
    if (text_[position_] == 't') {
        TRY_STATUS(take_literal("true"));
        return true;
    }
    TRY_STATUS(take_literal("false"));
    return false;
}

Status JsonReader::read_null() {
    const JsonKind kind = TRY(peek_kind());
    if (kind != JsonKind::Null) return error("expected null");
    return take_literal("null");
}

// Passes over one value of any kind by a loop, not by recursion, so nesting does not use up the
// call stack. What is skipped is still parsed, so bad syntax, bad UTF-8 and too deep nesting are
// faults here too. Strings with escapes overwrite scratch_, so a key view taken before the skip
// must not be used after it.
Status JsonReader::skip_value() {
    // A scalar leaves the depth unchanged and ends the loop after one round; a container ends it
    // once its own closing bracket brings the depth back here.
    const int start_depth = depth_;
    do {
        const JsonKind kind = TRY(peek_kind());
        switch (kind) {
            case JsonKind::Object:
                TRY_STATUS(open('{'));
                break;
            case JsonKind::Array:
                TRY_STATUS(open('['));
                break;
            case JsonKind::String:
                TRY_STATUS(scan_string());
                break;
            case JsonKind::Number:
                TRY_STATUS(read_number());
                break;
            case JsonKind::Boolean:
                TRY_STATUS(read_boolean());
                break;
            case JsonKind::Null:
                TRY_STATUS(read_null());
                break;
        }
        // Move on to the next value to skip, closing every container that has ended.
        while (depth_ > start_depth) {
            if (in_object_[depth_]) {
                const auto key = TRY(next_key());
                if (key) break;
            } else {
                const bool more = TRY(next_element());
                if (more) break;
            }
        }
    } while (depth_ > start_depth);
    return {};
}

// Sets the kind and only the part of out that belongs to it; the other parts keep what they held.
// Of an object or array just the kind is kept, while its content is checked and passed over, so
// the position ends after the value in every case.
Status JsonReader::read_scalar(JsonScalar& out) {
    out.kind = TRY(peek_kind());
    switch (out.kind) {
        case JsonKind::Null:
            return read_null();
        case JsonKind::Boolean:
            out.boolean = TRY(read_boolean());
            return {};
        case JsonKind::Number:
            out.number = TRY(read_number());
            return {};
        case JsonKind::String:
            out.text = TRY(scan_string());
            return {};
        case JsonKind::Object:
        case JsonKind::Array:
            return skip_value();
    }
    return {};
}

// To be called after the one top-level value has been read: whitespace may follow, but the second
// object of `{} {}` is refused.
Status JsonReader::finish() {
    skip_whitespace();
    if (position_ < text_.size()) return error("trailing characters");
    return {};
}

std::string JsonReader::describe(const JsonNumber& number) {
    switch (number.kind) {
        case JsonNumber::Kind::Unsigned:
        case JsonNumber::Kind::Negative:
            return "integer `" + number_text(number) + "`";
        case JsonNumber::Kind::Float:
            return "floating point `" + number_text(number) + "`";
    }
    return {};
}

// Strings are shown quoted and escaped as JSON, so a line break in the value does not break the
// message; containers are named without their content.
std::string JsonReader::describe(const JsonScalar& value) {
    switch (value.kind) {
        case JsonKind::Null:
            return "null";
        case JsonKind::Boolean:
            return value.boolean ? "boolean `true`" : "boolean `false`";
        case JsonKind::Number:
            return describe(value.number);
        case JsonKind::String: {
            std::string text = "string ";
            append_json_string(text, value.text);
            return text;
        }
        case JsonKind::Object:
            return "map";
        case JsonKind::Array:
            return "sequence";
    }
    return {};
}

// Expects the offending value to be still unread. With `12` where a string is wanted, it answers
// "invalid type: integer `12`, expected a string", placed after the 2. An object or array is not
// consumed, so its fault points at the opening bracket.
Error JsonReader::invalid_type(std::string_view expected) {
    auto kind = peek_kind();
    if (!kind) return std::move(kind).error();
    JsonScalar found;
    // A value that is itself malformed, such as an unclosed string, is reported as that syntax
    // fault instead of a wrong type.
    found.kind = *kind;
    if (found.kind != JsonKind::Object && found.kind != JsonKind::Array) {
        // Take the scalar so that the message can show it and point just after it.
        if (auto status = read_scalar(found); !status) return std::move(status).error();
    }
    return error(fmt::format("invalid type: {}, expected {}", describe(found), expected));
}

// Tells a wrong type from a wrong value: with maximum 65535 and expected "u16", 1.0 is an "invalid
// type", while 70000 and -1 are an "invalid value". An integer beyond 64 bits was read as floating
// point, so it counts as a wrong type.
Result<std::uint64_t> scalar_to_unsigned(const JsonReader& reader, const JsonScalar& value,
                                         std::uint64_t maximum, std::string_view expected,
                                         std::size_t offset) {
    if (value.kind != JsonKind::Number || value.number.kind == JsonNumber::Kind::Float) {
        return reader.error_at(
            fmt::format("invalid type: {}, expected {}", JsonReader::describe(value), expected),
            offset);
    }
    // The kind is tested first because a negative number carries its value in negative_value, not
    // in unsigned_value.
    if (value.number.kind == JsonNumber::Kind::Negative || value.number.unsigned_value > maximum) {
        return reader.error_at(invalid_value_message(number_text(value.number), expected), offset);
    }
    return value.number.unsigned_value;
}

Result<std::int64_t> scalar_to_signed(const JsonReader& reader, const JsonScalar& value,
                                      std::int64_t minimum, std::int64_t maximum,
                                      std::string_view expected, std::size_t offset) {
    if (value.kind != JsonKind::Number || value.number.kind == JsonNumber::Kind::Float) {
        return reader.error_at(
            fmt::format("invalid type: {}, expected {}", JsonReader::describe(value), expected),
            offset);
    }
    if (value.number.kind == JsonNumber::Kind::Unsigned) {
        // The comparison is unsigned, so maximum must not be negative: the cast would turn it into
        // a huge limit. Passing the test also ensures that the value fits int64_t below.
        if (value.number.unsigned_value > static_cast<std::uint64_t>(maximum)) {
            return reader.error_at(invalid_value_message(number_text(value.number), expected),
                                   offset);
        }
        return static_cast<std::int64_t>(value.number.unsigned_value);
    }
    // A number of this kind is below zero, so with a maximum of zero or more only the lower bound
    // is left to check.
    if (value.number.negative_value < minimum) {
        return reader.error_at(invalid_value_message(number_text(value.number), expected), offset);
    }
    return value.number.negative_value;
}

Result<std::string> scalar_to_text(const JsonReader& reader, const JsonScalar& value,
                                   std::size_t offset) {
    if (value.kind != JsonKind::String) {
        return reader.error_at(
            fmt::format("invalid type: {}, expected a string", JsonReader::describe(value)),
            offset);
    }
    return value.text;
}

Result<Timestamp> scalar_to_timestamp(const JsonReader& reader, const JsonScalar& value,
                                      std::size_t offset) {
    if (value.kind != JsonKind::String) {
        return reader.error_at(
            fmt::format("invalid type: {}, expected an RFC 3339 formatted date and time string",
                        JsonReader::describe(value)),
            offset);
    }
    auto instant = parse_rfc3339(value.text);
    // The parser's own message is kept, but placed at the given offset in the document.
    if (!instant) return reader.error_at(instant.error().message, offset);
    return *instant;
}

namespace {

// Reads the next value as a scalar for the conversions above; containers are left in
// place so that "map" and "sequence" point at their opening bracket.
Result<JsonScalar> take_scalar(JsonReader& reader) {
    JsonScalar value;
    value.kind = TRY(reader.peek_kind());
    if (value.kind == JsonKind::Object || value.kind == JsonKind::Array) return value;
    TRY_STATUS(reader.read_scalar(value));
    return value;
}

}  // namespace

// Looks at the kind before opening, so that a wrong value gets the "invalid type" message with the
// record's name and not the bare "expected `{`" of begin_object.
Status begin_record(JsonReader& reader, std::string_view expected) {
    const JsonKind kind = TRY(reader.peek_kind());
    if (kind != JsonKind::Object) return reader.invalid_type(expected);
    return reader.begin_object();
}

Status begin_sequence(JsonReader& reader) {
    const JsonKind kind = TRY(reader.peek_kind());
    if (kind != JsonKind::Array) return reader.invalid_type("a sequence");
    return reader.begin_array();
}

Result<std::uint64_t> read_unsigned(JsonReader& reader, std::uint64_t maximum,
                                    std::string_view expected) {
    const JsonScalar value = TRY(take_scalar(reader));
    // The offset is asked for after the value was taken, so faults point just after a scalar, or
    // at the bracket of a container left in place.
    return scalar_to_unsigned(reader, value, maximum, expected, reader.offset());
}

Result<std::int64_t> read_signed(JsonReader& reader, std::int64_t minimum, std::int64_t maximum,
                                 std::string_view expected) {
    const JsonScalar value = TRY(take_scalar(reader));
    return scalar_to_signed(reader, value, minimum, maximum, expected, reader.offset());
}

// Takes integers as well as fractions. Above 2^53 an integer may be rounded to the nearest double:
// 9007199254740993 becomes 9007199254740992.
Result<double> read_double(JsonReader& reader) {
    const JsonScalar value = TRY(take_scalar(reader));
    if (value.kind != JsonKind::Number) {
        return reader.error(
            fmt::format("invalid type: {}, expected f64", JsonReader::describe(value)));
    }
    switch (value.number.kind) {
        case JsonNumber::Kind::Unsigned:
            return static_cast<double>(value.number.unsigned_value);
        case JsonNumber::Kind::Negative:
            return static_cast<double>(value.number.negative_value);
        case JsonNumber::Kind::Float:
            return value.number.float_value;
    }
    return 0.0;
}

Result<bool> read_bool_value(JsonReader& reader) {
    const JsonScalar value = TRY(take_scalar(reader));
    if (value.kind != JsonKind::Boolean) {
        return reader.error(
            fmt::format("invalid type: {}, expected a boolean", JsonReader::describe(value)));
    }
    return value.boolean;
}

Result<std::string> read_text(JsonReader& reader) {
    const JsonKind kind = TRY(reader.peek_kind());
    if (kind != JsonKind::String) return reader.invalid_type("a string");
    const std::string_view text = TRY(reader.read_string());
    // Copied because the view may point into the reader's scratch buffer, which a later string can
    // overwrite.
    return std::string(text);
}

Result<Timestamp> read_timestamp(JsonReader& reader) {
    const JsonKind kind = TRY(reader.peek_kind());
    if (kind != JsonKind::String) {
        return reader.invalid_type("an RFC 3339 formatted date and time string");
    }
    const std::string_view text = TRY(reader.read_string());
    auto instant = parse_rfc3339(text);
    // The string is already consumed, so a malformed date is reported just after its closing
    // quotation mark.
    if (!instant) return reader.error(instant.error().message);
    return *instant;
}

}  // namespace dovrenik
