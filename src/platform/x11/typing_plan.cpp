#include "platform/x11/typing_plan.hpp"

#include <algorithm>
#include <optional>
#include <unordered_map>

#include "common/text.hpp"

namespace dovrenik::typing {
namespace {

constexpr std::uint32_t no_symbol = 0;
constexpr std::uint32_t keysym_return = 0xff0d;
constexpr std::uint32_t keysym_tab = 0xff09;
constexpr std::uint32_t unicode_keysym_offset = 0x01000000;

bool is_keypad(std::uint32_t keysym) { return keysym >= 0xff80 && keysym <= 0xffbd; }

// Latin-1 printable characters have keysyms of their own value; the rest of Unicode is
// reached through the Unicode keysym range.
std::uint32_t keysym_of(char32_t point) {
    if ((point >= 0x20 && point <= 0x7e) || (point >= 0xa0 && point <= 0xff)) return point;
    return unicode_keysym_offset + static_cast<std::uint32_t>(point);
}

bool is_control(char32_t point) { return point < 0x20 || (point >= 0x7f && point < 0xa0); }

// Where the map offers `keysym` on its own keys.
std::optional<Stroke> mapped_stroke(const Keymap& keymap, std::uint32_t keysym) {
    for (int keycode = keymap.min_keycode; keycode <= keymap.max_keycode(); ++keycode) {
        if (keymap.keysym_at(keycode, 0) == keysym) {
            return Stroke{static_cast<std::uint8_t>(keycode), false};
        }
    }
    if (keymap.shift_keycode == 0) return std::nullopt;
    for (int keycode = keymap.min_keycode; keycode <= keymap.max_keycode(); ++keycode) {
        const std::uint32_t first = keymap.keysym_at(keycode, 0);
        // Keypad keys change level with NumLock, not Shift.
        if (keymap.keysym_at(keycode, 1) == keysym && first != no_symbol && !is_keypad(first)) {
            return Stroke{static_cast<std::uint8_t>(keycode), true};
        }
    }
    return std::nullopt;
}

// Keys of the vendor's special functions (media, launch, brightness...): never used to
// type text, so they may be lent for it while a text is typed.
bool is_special_function(std::uint32_t keysym) {
    return keysym >= 0x1008ff00 && keysym <= 0x1008ffff;
}

// Keys without symbols and special-function keys, none of them a modifier.
std::vector<std::uint8_t> spare_keycodes(const Keymap& keymap) {
    std::vector<std::uint8_t> lendable;
    for (int keycode = keymap.min_keycode; keycode <= keymap.max_keycode() && keycode <= 255;
         ++keycode) {
        if (std::find(keymap.modifier_keycodes.begin(), keymap.modifier_keycodes.end(), keycode) !=
            keymap.modifier_keycodes.end()) {
            continue;
        }
        bool empty = true;
        bool special = true;
        for (int column = 0; column < keymap.per_keycode; ++column) {
            const std::uint32_t keysym = keymap.keysym_at(keycode, column);
            if (keysym == no_symbol) continue;
            empty = false;
            special = special && is_special_function(keysym);
        }
        if (empty || special) lendable.push_back(static_cast<std::uint8_t>(keycode));
    }
    // Neighbouring keys are bound in one request, and every request makes each client
    // (and the window manager, which grabs its keys again) reread the map: so the keys of
    // the longest runs of neighbours are lent first.
    std::vector<std::vector<std::uint8_t>> runs;
    for (std::uint8_t keycode : lendable) {
        if (runs.empty() || runs.back().back() + 1 != keycode) runs.emplace_back();
        runs.back().push_back(keycode);
    }
    std::stable_sort(runs.begin(), runs.end(),
                     [](const auto& a, const auto& b) { return a.size() > b.size(); });
    std::vector<std::uint8_t> spare;
    for (const auto& run : runs) spare.insert(spare.end(), run.begin(), run.end());
    return spare;
}

}  // namespace

std::uint32_t Keymap::keysym_at(int keycode, int column) const {
    if (keycode < min_keycode || column < 0 || column >= per_keycode) return no_symbol;
    const std::size_t index =
        static_cast<std::size_t>(keycode - min_keycode) * static_cast<std::size_t>(per_keycode) +
        static_cast<std::size_t>(column);
    return index < keysyms.size() ? keysyms[index] : no_symbol;
}

int Keymap::max_keycode() const {
    if (per_keycode <= 0) return min_keycode - 1;
    return min_keycode + static_cast<int>(keysyms.size() / static_cast<std::size_t>(per_keycode)) -
           1;
}

std::vector<std::uint32_t> keysyms_of_text(std::string_view text) {
    std::vector<std::uint32_t> keysyms;
    for (std::size_t offset = 0; offset < text.size();) {
        const text::Step step = text::decode_at(text, offset);
        offset += step.length;
        if (!step.well_formed) continue;
        const char32_t point = step.point;
        if (point == U'\n') {
            keysyms.push_back(keysym_return);
        } else if (point == U'\r') {
            if (offset >= text.size() || text[offset] != '\n') keysyms.push_back(keysym_return);
        } else if (point == U'\t') {
            keysyms.push_back(keysym_tab);
        } else if (!is_control(point)) {
            keysyms.push_back(keysym_of(point));
        }
    }
    return keysyms;
}

std::vector<Batch> plan(const std::vector<std::uint32_t>& keysyms, const Keymap& keymap,
                        bool keys_as_mapped) {
    const std::vector<std::uint8_t> spare = spare_keycodes(keymap);
    std::vector<Batch> batches(1);
    std::unordered_map<std::uint32_t, std::uint8_t> bound;  // in the current batch
    for (const std::uint32_t keysym : keysyms) {
        if (keys_as_mapped) {
            if (auto stroke = mapped_stroke(keymap, keysym)) {
                batches.back().strokes.push_back(*stroke);
                continue;
            }
        }
        if (spare.empty()) continue;
        auto found = bound.find(keysym);
        if (found == bound.end()) {
            if (bound.size() == spare.size()) {
                batches.emplace_back();
                bound.clear();
            }
            const std::uint8_t keycode = spare[bound.size()];
            found = bound.emplace(keysym, keycode).first;
            batches.back().bindings.push_back({keycode, keysym});
        }
        batches.back().strokes.push_back({found->second, false});
    }
    return batches;
}

}  // namespace dovrenik::typing
