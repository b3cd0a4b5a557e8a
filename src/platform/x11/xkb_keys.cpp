#include "platform/x11/xkb_keys.hpp"

#include <algorithm>
#include <memory>

#include <fmt/format.h>

#include "platform/x11/x_error_trap.hpp"

namespace dovrenik {
namespace {

struct KeyboardFree {
    void operator()(XkbDescPtr keyboard) const { XkbFreeKeyboard(keyboard, 0, True); }
};
using Keyboard = std::unique_ptr<XkbDescRec, KeyboardFree>;

Keyboard read_keyboard(Display* display) {
    return Keyboard(XkbGetMap(display, XkbKeyTypesMask | XkbKeySymsMask, XkbUseCoreKbd));
}

bool in_range(const XkbDescRec& keyboard, std::uint8_t keycode) {
    return keycode >= keyboard.min_key_code && keycode <= keyboard.max_key_code;
}

}  // namespace

XkbKeySymbols lent_to(std::uint32_t keysym) {
    XkbKeySymbols key;
    key.types.fill(XkbTwoLevelIndex);
    key.group_info = static_cast<std::uint8_t>(XkbSetNumGroups(0, 1));
    key.width = 2;
    key.symbols = {keysym, keysym};
    return key;
}

std::optional<std::map<std::uint8_t, XkbKeySymbols>> read_xkb_keys(
    Display* display, const std::vector<std::uint8_t>& keycodes) {
    Keyboard keyboard = read_keyboard(display);
    if (!keyboard || keyboard->map == nullptr) return std::nullopt;
    std::map<std::uint8_t, XkbKeySymbols> keys;
    for (std::uint8_t keycode : keycodes) {
        if (!in_range(*keyboard, keycode)) return std::nullopt;
        const XkbSymMapRec& map = keyboard->map->key_sym_map[keycode];
        XkbKeySymbols& key = keys[keycode];
        std::copy(std::begin(map.kt_index), std::end(map.kt_index), key.types.begin());
        key.group_info = map.group_info;
        key.width = map.width;
        const KeySym* symbols = XkbKeySymsPtr(keyboard.get(), keycode);
        const int count = XkbKeyNumSyms(keyboard.get(), keycode);
        key.symbols.assign(symbols, symbols + count);
    }
    return keys;
}

Status write_xkb_keys(Display* display, const std::map<std::uint8_t, XkbKeySymbols>& keys) {
    if (keys.empty()) return {};
    XErrorTrap trap(display);
    Keyboard keyboard = read_keyboard(display);
    if (!keyboard || keyboard->map == nullptr) {
        return Error("キーボードの割り当てを X サーバーから読めませんでした");
    }
    for (const auto& [keycode, key] : keys) {
        if (!in_range(*keyboard, keycode)) {
            return Error(fmt::format("キー {} はキーボードの範囲にありません", keycode));
        }
        for (std::uint8_t type : key.types) {
            if (type >= keyboard->map->num_types) {
                return Error(fmt::format("キー {} の割り当てを作れませんでした", keycode));
            }
        }
        // The key's description is set as it stands rather than through the library's
        // change of a key's types, which also resizes the key's actions and so reads the
        // server part of the description, one this request neither has nor needs.
        // Resized first: the library copies the key's symbols by its old width.
        const int count = static_cast<int>(key.symbols.size());
        KeySym* symbols = XkbResizeKeySyms(keyboard.get(), keycode, count);
        if (symbols == nullptr && count > 0) {
            return Error(fmt::format("キー {} の割り当てを作れませんでした", keycode));
        }
        std::copy(key.symbols.begin(), key.symbols.end(), symbols);
        XkbSymMapRec& map = keyboard->map->key_sym_map[keycode];
        std::copy(key.types.begin(), key.types.end(), std::begin(map.kt_index));
        map.group_info = key.group_info;
        map.width = key.width;
    }
    XkbMapChangesRec changes{};
    // The key types go with the symbols, unchanged: a server may check the symbols'
    // widths only against the types of the same request, and refuse them without.
    changes.changed = XkbKeySymsMask | XkbKeyTypesMask;
    changes.first_type = 0;
    changes.num_types = keyboard->map->num_types;
    changes.first_key_sym = keys.begin()->first;
    changes.num_key_syms =
        static_cast<unsigned char>(keys.rbegin()->first - keys.begin()->first + 1);
    XkbChangeMap(display, keyboard.get(), &changes);
    if (const int error = trap.take_error(); error != 0) {
        return Error(fmt::format("X サーバーがキーの割り当てを拒みました (エラー {})", error));
    }
    return {};
}

}  // namespace dovrenik
