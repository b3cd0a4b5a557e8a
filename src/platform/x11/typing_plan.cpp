#include "platform/x11/typing_plan.hpp"

#include <algorithm>
#include <optional>
#include <unordered_map>
#include <unordered_set>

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

// The keys of `keycodes` (in order) as runs of neighbours, the longest first: neighbouring
// keys are bound in one request, and every request makes each client (and the window
// manager, which grabs its keys again) reread the map.
std::vector<std::uint8_t> longest_runs_first(const std::vector<std::uint8_t>& keycodes) {
    std::vector<std::vector<std::uint8_t>> runs;
    for (std::uint8_t keycode : keycodes) {
        if (runs.empty() || runs.back().back() + 1 != keycode) runs.emplace_back();
        runs.back().push_back(keycode);
    }
    std::stable_sort(runs.begin(), runs.end(),
                     [](const auto& a, const auto& b) { return a.size() > b.size(); });
    std::vector<std::uint8_t> ordered;
    for (const auto& run : runs) ordered.insert(ordered.end(), run.begin(), run.end());
    return ordered;
}

// Keys without symbols, none of them a modifier: a key may stay lent for a while, and one
// without symbols does nothing while it is not lent. Special-function keys only when the
// map has no such key.
std::vector<std::uint8_t> spare_keycodes(const Keymap& keymap) {
    std::vector<std::uint8_t> empty_keys;
    std::vector<std::uint8_t> special_keys;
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
        if (empty) {
            empty_keys.push_back(static_cast<std::uint8_t>(keycode));
        } else if (special) {
            special_keys.push_back(static_cast<std::uint8_t>(keycode));
        }
    }
    return longest_runs_first(empty_keys.empty() ? special_keys : empty_keys);
}

// Where in the text each keysym typed on a lent key comes, so that the key lent anew is
// the one whose character is needed again furthest ahead.
class FutureUses {
  public:
    void add(std::uint32_t keysym, std::size_t position) { uses_[keysym].push_back(position); }
    // The first use of `keysym` after `position`; none: the largest value.
    std::size_t next_after(std::uint32_t keysym, std::size_t position) const {
        auto found = uses_.find(keysym);
        if (found == uses_.end()) return never;
        auto next = std::upper_bound(found->second.begin(), found->second.end(), position);
        return next == found->second.end() ? never : *next;
    }

  private:
    static constexpr std::size_t never = static_cast<std::size_t>(-1);
    std::unordered_map<std::uint32_t, std::vector<std::size_t>> uses_;
};

// Which spare key a character gets. Of the keys not used in the batch: one never lent,
// else the lent one whose character is needed again furthest ahead, of those alike the
// first in `order`, which goes from the key used longest ago to the last used. A key
// moves to the end of the order when it is used.
class Lender {
  public:
    Lender(std::vector<std::uint8_t> spare, const std::vector<Binding>& lent,
           const FutureUses& future)
        : future_(future) {
        for (const Binding& binding : lent) {
            if (std::find(spare.begin(), spare.end(), binding.keycode) == spare.end()) continue;
            bound_[binding.keycode] = binding.keysym;
            key_of_[binding.keysym] = binding.keycode;
        }
        for (std::uint8_t keycode : spare) {
            if (!bound_.contains(keycode)) order_.push_back(keycode);
        }
        for (const Binding& binding : lent) {
            if (bound_.contains(binding.keycode)) order_.push_back(binding.keycode);
        }
    }

    bool has_keys() const { return !order_.empty(); }

    // The key of `keysym` at `position` of the text, lent to it first when it has none; a
    // new batch when every key is taken in this one.
    std::uint8_t key_for(std::uint32_t keysym, std::size_t position, std::vector<Batch>& batches) {
        std::uint8_t keycode = 0;
        if (auto found = key_of_.find(keysym); found != key_of_.end()) {
            keycode = found->second;
        } else {
            auto free = key_to_lend(position);
            if (free == order_.end()) {
                batches.emplace_back();
                used_in_batch_.clear();
                free = key_to_lend(position);
            }
            keycode = *free;
            if (auto previous = bound_.find(keycode); previous != bound_.end()) {
                key_of_.erase(previous->second);
            }
            bound_[keycode] = keysym;
            key_of_[keysym] = keycode;
            batches.back().bindings.push_back({keycode, keysym});
        }
        used_in_batch_.insert(keycode);
        order_.erase(std::find(order_.begin(), order_.end(), keycode));
        order_.push_back(keycode);
        return keycode;
    }

    std::vector<Binding> lent() const {
        std::vector<Binding> keys;
        for (std::uint8_t keycode : order_) {
            if (auto found = bound_.find(keycode); found != bound_.end()) {
                keys.push_back({keycode, found->second});
            }
        }
        return keys;
    }

  private:
    std::vector<std::uint8_t>::iterator key_to_lend(std::size_t position) {
        auto chosen = order_.end();
        std::size_t chosen_next_use = 0;
        for (auto key = order_.begin(); key != order_.end(); ++key) {
            if (used_in_batch_.contains(*key)) continue;
            auto bound = bound_.find(*key);
            if (bound == bound_.end()) return key;
            const std::size_t next_use = future_.next_after(bound->second, position);
            if (chosen == order_.end() || next_use > chosen_next_use) {
                chosen = key;
                chosen_next_use = next_use;
            }
        }
        return chosen;
    }

    const FutureUses& future_;
    std::vector<std::uint8_t> order_;
    std::unordered_map<std::uint8_t, std::uint32_t> bound_;
    std::unordered_map<std::uint32_t, std::uint8_t> key_of_;
    std::unordered_set<std::uint8_t> used_in_batch_;
};

}  // namespace

std::optional<std::size_t> Keymap::index_of(int keycode, int column) const {
    if (keycode < min_keycode || column < 0 || column >= per_keycode) return std::nullopt;
    const std::size_t index =
        static_cast<std::size_t>(keycode - min_keycode) * static_cast<std::size_t>(per_keycode) +
        static_cast<std::size_t>(column);
    if (index >= keysyms.size()) return std::nullopt;
    return index;
}

std::uint32_t Keymap::keysym_at(int keycode, int column) const {
    const auto index = index_of(keycode, column);
    return index ? keysyms[*index] : no_symbol;
}

void Keymap::set_keysym_at(int keycode, int column, std::uint32_t keysym) {
    if (const auto index = index_of(keycode, column)) keysyms[*index] = keysym;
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

char32_t character_of(std::uint32_t keysym) {
    if (keysym == keysym_return) return U'\n';
    if (keysym == keysym_tab) return U'\t';
    if (keysym >= unicode_keysym_offset)
        return static_cast<char32_t>(keysym - unicode_keysym_offset);
    return static_cast<char32_t>(keysym);
}

Plan plan(const std::vector<std::uint32_t>& keysyms, const Keymap& keymap, bool keys_as_mapped,
          const std::vector<Binding>& lent) {
    std::vector<std::optional<Stroke>> mapped(keysyms.size());
    FutureUses future;
    for (std::size_t position = 0; position < keysyms.size(); ++position) {
        if (keys_as_mapped) mapped[position] = mapped_stroke(keymap, keysyms[position]);
        if (!mapped[position]) future.add(keysyms[position], position);
    }
    Lender lender(spare_keycodes(keymap), lent, future);
    Plan planned{std::vector<Batch>(1), {}};
    for (std::size_t position = 0; position < keysyms.size(); ++position) {
        if (auto stroke = mapped[position]) {
            stroke->character = position;
            planned.batches.back().strokes.push_back(*stroke);
            continue;
        }
        if (!lender.has_keys()) {
            if (!planned.untypable) planned.untypable = position;
            continue;
        }
        const std::uint8_t keycode = lender.key_for(keysyms[position], position, planned.batches);
        planned.batches.back().strokes.push_back({keycode, false, position});
    }
    planned.lent = lender.lent();
    return planned;
}

}  // namespace dovrenik::typing
