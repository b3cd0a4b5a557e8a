#pragma once
// How a text is typed on the keyboard map the X server has now, worked out without
// talking to it. A character whose keysym the map offers at the first level is typed on
// its key, one at the second level with Shift; every other character is typed on a spare
// key lent to its keysym at both levels, so that a held Shift cannot change it. Spare keys
// are the keys without symbols; only a map that has none lends special-function keys
// (media keys and the like), since those are the user's. Never a modifier.
// Lent keys stay lent from one text to the next, so a character lent once is typed again
// without a change of the map; a key is lent anew only when every spare key is lent. When
// a text needs more keysyms than there are spare keys, it is typed in batches, each
// lending keys afresh: the one whose character the text needs again furthest ahead (or
// never), of those alike the one used longest ago.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace dovrenik::typing {

// The core keyboard map: `per_keycode` keysyms for each keycode from `min_keycode` on.
struct Keymap {
    int min_keycode = 8;
    int per_keycode = 0;
    std::vector<std::uint32_t> keysyms;
    std::vector<std::uint8_t> modifier_keycodes;
    std::uint8_t shift_keycode = 0;  // 0: none

    std::uint32_t keysym_at(int keycode, int column) const;
    // Outside the map: nothing.
    void set_keysym_at(int keycode, int column, std::uint32_t keysym);
    int max_keycode() const;

  private:
    std::optional<std::size_t> index_of(int keycode, int column) const;
};

struct Stroke {
    std::uint8_t keycode = 0;
    bool with_shift = false;
    std::size_t character = 0;  // its position in the text's keysyms
    bool operator==(const Stroke&) const = default;
};

struct Binding {
    std::uint8_t keycode = 0;
    std::uint32_t keysym = 0;
    bool operator==(const Binding&) const = default;
};

// Bindings to make before the strokes of the batch are typed.
struct Batch {
    std::vector<Binding> bindings;
    std::vector<Stroke> strokes;
};

struct Plan {
    std::vector<Batch> batches;
    std::vector<Binding> lent;  // the lent keys after the text, the one used longest ago first
    // Where the first character stands that neither the map nor a spare key can give: the
    // text cannot be typed whole on this map.
    std::optional<std::size_t> untypable;
};

// The keysyms of a text, one per character, in order: line feed is Return (as is a lone
// carriage return; one before a line feed belongs to it), tab is Tab, and other control
// characters are not typed.
std::vector<std::uint32_t> keysyms_of_text(std::string_view text);

// The character a keysym of `keysyms_of_text` stands for.
char32_t character_of(std::uint32_t keysym);

// `keymap`: the map with the lent keys' own symbols. `lent`: the keys lent now, the one
// used longest ago first. `keys_as_mapped`: whether the map's own keys may be used; false
// when a modifier or group in effect would change what they give, which lends a key to
// every character instead. Characters that need a lent key are left out, the first of
// them named in `untypable`, when the map has no spare key at all.
Plan plan(const std::vector<std::uint32_t>& keysyms, const Keymap& keymap, bool keys_as_mapped,
          const std::vector<Binding>& lent = {});

}  // namespace dovrenik::typing
