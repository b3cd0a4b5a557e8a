#pragma once
// A recorded macro written out as script text, so a recording can be edited as a script.

#include <cstdint>
#include <string>

#include "storage/schema.hpp"

namespace dovrenik {

// The script key name of a stored code ("A", "F1", "LCTRL"), or "VK_0x" and at least two
// upper-case hexadecimal digits for any other code (which the key statements take as the
// key that code plays as in a macro).
std::string vk_to_key_name(std::uint32_t vk);

// A header line naming the macro, an empty line, then one line per event (preceded by a
// WAIT line for a delay), joined by line feeds with none after the last line.
std::string convert_macro_to_scr(const MacroData& macro);

}  // namespace dovrenik
