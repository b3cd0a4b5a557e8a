/*
 * Reads the server's keyboard and modifier mappings over XCB into a KeyboardMap. The symbols are
 * stored first, because sorting the modifier keys into liftable ones and locks looks them up
 * there. first_keysym() asks the server afresh about a single key instead of using a stored map.
 */
#include "platform/x11/keyboard_map.hpp"

#include <algorithm>

#include <X11/keysym.h>

namespace dovrenik {
namespace {

constexpr int shift_row = 0;
constexpr int lock_row = 1;
constexpr int modifier_rows = 8;

bool is_lock_keysym(std::uint32_t keysym) {
    return keysym == XK_Caps_Lock || keysym == XK_Shift_Lock || keysym == XK_Num_Lock ||
           keysym == XK_Scroll_Lock || keysym == XK_ISO_Lock || keysym == XK_Kana_Lock;
}

}  // namespace

std::optional<KeyboardMap> read_keyboard_map(xcb_connection_t* connection) {
    const xcb_setup_t* setup = xcb_get_setup(connection);
    const int first = setup->min_keycode;
    // Both ends are included: keycodes 8 to 255 make 248, which still fits the request's 8-bit
    // count.
    const int count = setup->max_keycode - setup->min_keycode + 1;
    XcbReply<xcb_get_keyboard_mapping_reply_t> symbols(xcb_get_keyboard_mapping_reply(
        connection,
        xcb_get_keyboard_mapping(connection, setup->min_keycode, static_cast<std::uint8_t>(count)),
        nullptr));
    XcbReply<xcb_get_modifier_mapping_reply_t> modifiers(
        xcb_get_modifier_mapping_reply(connection, xcb_get_modifier_mapping(connection), nullptr));
    if (!symbols || !modifiers) return std::nullopt;

    KeyboardMap map;
    typing::Keymap& keymap = map.keymap;
    keymap.min_keycode = first;
    keymap.per_keycode = symbols->keysyms_per_keycode;
    const xcb_keysym_t* keysyms = xcb_get_keyboard_mapping_keysyms(symbols.get());
    keymap.keysyms.assign(keysyms,
                          keysyms + xcb_get_keyboard_mapping_keysyms_length(symbols.get()));

    const int per_row = modifiers->keycodes_per_modifier;
    const xcb_keycode_t* rows = xcb_get_modifier_mapping_keycodes(modifiers.get());
    for (int row = 0; row < modifier_rows; ++row) {
        for (int column = 0; column < per_row; ++column) {
            // The rows lie end to end: with 4 keycodes per row, row 1, column 2 is index 6. Zero
            // marks an unused place.
            const xcb_keycode_t keycode = rows[row * per_row + column];
            if (keycode == 0) continue;
            keymap.modifier_keycodes.push_back(keycode);
            if (row == shift_row && keymap.shift_keycode == 0) keymap.shift_keycode = keycode;
            // Num Lock usually sits in one of the Mod rows, so the row alone can't tell a lock;
            // the key's first symbol does. Locks still count in modifier_keycodes, filled above.
            if (row == lock_row || is_lock_keysym(keymap.keysym_at(keycode, 0))) continue;
            auto& liftable = map.liftable_modifiers;
            // A keycode may stand in several rows but is listed once.
            if (std::find(liftable.begin(), liftable.end(), keycode) == liftable.end()) {
                liftable.push_back(keycode);
            }
        }
    }
    return map;
}

std::uint32_t first_keysym(xcb_connection_t* connection, std::uint8_t keycode) {
    XcbReply<xcb_get_keyboard_mapping_reply_t> reply(xcb_get_keyboard_mapping_reply(
        connection, xcb_get_keyboard_mapping(connection, keycode, 1), nullptr));
    // 0 is also NoSymbol, so a failed request and a key without a first symbol look alike to the
    // caller.
    if (!reply || xcb_get_keyboard_mapping_keysyms_length(reply.get()) < 1) return 0;
    return xcb_get_keyboard_mapping_keysyms(reply.get())[0];
}

}  // namespace dovrenik
