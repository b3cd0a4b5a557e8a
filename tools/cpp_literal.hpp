#pragma once
// What the build-time generators write into C++ sources: a text as a string literal that
// compiles to the same bytes, whatever they are.

#include <cstdio>
#include <sstream>
#include <string>

inline std::string cpp_string_literal(const std::string& text) {
    std::ostringstream out;
    out << '"';
    for (unsigned char character : text) {
        if (character == '"' || character == '\\') {
            out << '\\' << character;
        } else if (character < 0x20 || character >= 0x7f) {
            // Octal escapes take at most three digits, so a following digit stays itself.
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\%03o", character);
            out << escaped;
        } else {
            out << character;
        }
    }
    out << '"';
    return out.str();
}
