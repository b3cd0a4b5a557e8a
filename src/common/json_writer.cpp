/*
 * Builds JSON text by appending to one string, with commas and line breaks decided in a single
 * place. Each value or key first goes through before_value(), which consults the innermost
 * container's flag in empty_ and whether a key was just written. open() and close() keep empty_
 * and depth_ in step, so begin and end calls must pair up, and in an object each key() must be
 * followed by one value.
 */
#include "common/json_writer.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace dovrenik {

void append_json_string(std::string& out, std::string_view text) {
    static constexpr char hex_digits[] = "0123456789abcdef";
    out.push_back('"');
    // Start of the stretch not yet copied. Plain characters are appended in whole runs, when an
    // escape interrupts them or the text ends.
    std::size_t run_start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Unsigned, so that UTF-8 bytes from 0x80 up do not compare as negative and pass for
        // control characters.
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte >= 0x20 && byte != '"' && byte != '\\') continue;
        out.append(text.data() + run_start, i - run_start);
        run_start = i + 1;
        switch (byte) {
            case '"':
                out.append("\\\"");
                break;
            case '\\':
                out.append("\\\\");
                break;
            case '\b':
                out.append("\\b");
                break;
            case '\t':
                out.append("\\t");
                break;
            case '\n':
                out.append("\\n");
                break;
            case '\f':
                out.append("\\f");
                break;
            case '\r':
                out.append("\\r");
                break;
            default:
                out.append("\\u00");
                out.push_back(hex_digits[byte >> 4]);
                out.push_back(hex_digits[byte & 0xf]);
        }
    }
    out.append(text.data() + run_start, text.size() - run_start);
    out.push_back('"');
}

std::string format_json_double(double value) {
    if (!std::isfinite(value)) return "null";
    // Zero has no leading digit to place, and signbit is needed because -0.0 compares equal to 0.
    if (value == 0) return std::signbit(value) ? "-0.0" : "0.0";

    // Shortest round-trip digits and their exponent, from the scientific form d.ddde±x.
    char buffer[64];
    const auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    (void)error;
    std::string_view scientific(buffer, static_cast<std::size_t>(end - buffer));
    std::string text;
    if (scientific.front() == '-') {
        text.push_back('-');
        scientific.remove_prefix(1);
    }
    const std::size_t exponent_mark = scientific.find('e');
    std::string digits;
    for (const char c : scientific.substr(0, exponent_mark)) {
        if (c != '.') digits.push_back(c);
    }
    // Reads the signed exponent after the "e": "+02" gives 2 and "-07" gives -7.
    const int exponent = std::atoi(std::string(scientific.substr(exponent_mark + 1)).c_str());
    const int length = static_cast<int>(digits.size());
    // The value is 0.digits × 10^point.
    const int point = exponent + 1;

    // `point` picks the layout. 300 has digits "3" and point 3, so it is filled up to "300.0";
    // 12.5 has "125" and point 2, so it is split; 0.85 has "85" and point 0, so it follows "0.".
    // Beyond those ranges the exponent form is used: 1e15 has point 16 and is written out, 1e16
    // has 17 and stays "1e16", while 1.5e-7 has point -6.
    if (point >= length && point <= 16) {
        text += digits;
        text.append(static_cast<std::size_t>(point - length), '0');
        text += ".0";
    } else if (point > 0 && point <= 16) {
        text += digits.substr(0, static_cast<std::size_t>(point));
        text.push_back('.');
        text += digits.substr(static_cast<std::size_t>(point));
    } else if (point > -5 && point <= 0) {
        text += "0.";
        text.append(static_cast<std::size_t>(-point), '0');
        text += digits;
    } else {
        text.push_back(digits.front());
        if (length > 1) {
            text.push_back('.');
            text += digits.substr(1);
        }
        text.push_back('e');
        text += std::to_string(point - 1);
    }
    return text;
}

JsonWriter::JsonWriter(JsonStyle style, int depth) : style_(style), depth_(depth) {}

void JsonWriter::new_line(int depth) {
    out_.push_back('\n');
    out_.append(static_cast<std::size_t>(depth) * 2, ' ');
}

// A value after a key stays on the key's line, as key() has already placed the comma and line
// break for the pair. At the top level there is no container and so no separator.
void JsonWriter::before_value() {
    if (after_key_) {
        after_key_ = false;
        return;
    }
    if (empty_.empty()) return;
    if (!empty_.back()) out_.push_back(',');
    empty_.back() = false;
    if (style_ == JsonStyle::Pretty) new_line(depth_);
}

void JsonWriter::open(char bracket) {
    before_value();
    out_.push_back(bracket);
    // Pushed only after before_value() has updated the parent's flag; the other way round, the
    // parent's comma would be decided by the new container.
    empty_.push_back(true);
    ++depth_;
}

void JsonWriter::close(char bracket) {
    // Lowered before the line break so that the bracket lines up with the line that opened the
    // container. An empty container gets no break and stays [] or {}.
    --depth_;
    const bool was_empty = empty_.back();
    empty_.pop_back();
    if (!was_empty && style_ == JsonStyle::Pretty) new_line(depth_);
    out_.push_back(bracket);
}

void JsonWriter::begin_object() { open('{'); }
void JsonWriter::end_object() { close('}'); }
void JsonWriter::begin_array() { open('['); }
void JsonWriter::end_array() { close(']'); }

void JsonWriter::key(std::string_view name) {
    before_value();
    append_json_string(out_, name);
    out_.push_back(':');
    if (style_ == JsonStyle::Pretty) out_.push_back(' ');
    // Set last, because before_value() above would otherwise take the key itself for the value.
    after_key_ = true;
}

void JsonWriter::string(std::string_view text) {
    before_value();
    append_json_string(out_, text);
}

void JsonWriter::integer(std::int64_t value) {
    before_value();
    // 24 characters hold any 64-bit integer, the longest taking 20 with its sign, so to_chars
    // cannot run out of room.
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out_.append(buffer, result.ptr);
}

void JsonWriter::unsigned_integer(std::uint64_t value) {
    before_value();
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out_.append(buffer, result.ptr);
}

void JsonWriter::number(double value) {
    before_value();
    out_ += format_json_double(value);
}

void JsonWriter::boolean(bool value) {
    before_value();
    out_ += value ? "true" : "false";
}

void JsonWriter::null() {
    before_value();
    out_ += "null";
}

// The text is neither checked nor re-indented; only the separator before it is added.
void JsonWriter::raw(std::string_view json_text) {
    before_value();
    out_ += json_text;
}

}  // namespace dovrenik
