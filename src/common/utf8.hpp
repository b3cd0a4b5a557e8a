#pragma once
// UTF-8 encoding and a decoding step that never fails, shared by every module that walks
// text one code point at a time.

#include <cstddef>
#include <string>
#include <string_view>

namespace dovrenik::utf8 {

// One step of decoding: the code point and the bytes it took, or, for an ill-formed
// start, no point and the length of the maximal ill-formed subsequence (at least 1), so
// that a walker can replace or copy it and go on.
struct Step {
    bool well_formed = false;
    char32_t point = 0;
    std::size_t length = 1;
};

// The step starting at `offset` (which must be < text.size()). Overlong forms, surrogates
// and anything above U+10FFFF are ill-formed.
Step decode_at(std::string_view text, std::size_t offset);

// Whether the whole text is well-formed UTF-8 (same rules as decode_at).
bool is_valid(std::string_view text);

// Appends the encoding of `point` (a scalar value) to `out`.
void append(std::string& out, char32_t point);

}  // namespace dovrenik::utf8
