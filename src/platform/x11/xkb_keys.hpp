#pragma once
// Keys given other symbols through XKB, every change of a text's batch in one request
// however far apart its keys are: the keys between them are written back exactly as XKB
// has them. Each change makes every client (and the window manager, whose work on it
// grows with the windows it manages) read the map again, so one request per batch costs
// them once where one per run of neighbouring keys cost them many times.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "common/result.hpp"
#include "platform/x11/x11_headers.hpp"

namespace dovrenik {

// One key as XKB describes its symbols: the type of each group, the groups, and the
// symbols, `width` of them a group.
struct XkbKeySymbols {
    std::array<std::uint8_t, 4> types{};
    std::uint8_t group_info = 0;
    std::uint8_t width = 0;
    std::vector<std::uint32_t> symbols;
    bool operator==(const XkbKeySymbols&) const = default;
};

// `keysym` at both levels of one group, so that a held Shift cannot change it.
XkbKeySymbols lent_to(std::uint32_t keysym);

// The keys as XKB has them now; none when the server does not answer.
std::optional<std::map<std::uint8_t, XkbKeySymbols>> read_xkb_keys(
    Display* display, const std::vector<std::uint8_t>& keycodes);

// Gives every key of `keys` its symbols in one request; an error when the server refuses.
Status write_xkb_keys(Display* display, const std::map<std::uint8_t, XkbKeySymbols>& keys);

}  // namespace dovrenik
