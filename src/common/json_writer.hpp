#pragma once
// A byte-exact JSON writer for stored files, command answers and event payloads.
// Pretty form: two blanks per level, every member and element on a line of its own,
// "key": value, empty containers as [] or {}, no line break at the end. Compact form:
// no whitespace at all. Strings escape only '"', '\\' and characters below U+0020;
// everything else, non-ASCII included, is copied as it is.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dovrenik {

enum class JsonStyle { Compact, Pretty };

// Appends `text` as a quoted JSON string.
void append_json_string(std::string& out, std::string_view text);
// The shortest decimal text that reads back to the same double, always with a point or an
// exponent (1.0, 0.85, 1e20, 1.5e-7); null for NaN and the infinities.
std::string format_json_double(double value);

class JsonWriter {
  public:
    // `depth` is the nesting level of the first value written: a record that stands inside
    // a larger document at that level gets the indentation of its place.
    explicit JsonWriter(JsonStyle style, int depth = 0);

    void begin_object();
    void end_object();
    void begin_array();
    void end_array();
    void key(std::string_view name);

    void string(std::string_view text);
    void integer(std::int64_t value);
    void unsigned_integer(std::uint64_t value);
    void number(double value);
    void boolean(bool value);
    void null();
    // A value that is already JSON text (compact), placed like any other value.
    void raw(std::string_view json_text);

    void reserve(std::size_t bytes) { out_.reserve(bytes); }
    const std::string& text() const { return out_; }
    std::string take() { return std::move(out_); }

  private:
    void before_value();
    void open(char bracket);
    void close(char bracket);
    void new_line(int depth);

    JsonStyle style_;
    int depth_;
    std::string out_;
    // One flag per open container: whether it holds nothing yet.
    std::vector<bool> empty_;
    bool after_key_ = false;
};

}  // namespace dovrenik
