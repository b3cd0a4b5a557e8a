#include "platform/x11/xtest_typer.hpp"

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "common/text.hpp"
#include "engine/input/input_injector.hpp"
#include "platform/x11/held_modifiers.hpp"
#include "platform/x11/injector_mark.hpp"
#include "platform/x11/input_lease.hpp"
#include "platform/x11/keyboard_map.hpp"
#include "platform/x11/typing_plan.hpp"
#include "platform/x11/window_pings.hpp"
#include "platform/x11/x11_display.hpp"
#include "platform/x11/x11_headers.hpp"
#include "platform/x11/xkb_keys.hpp"

namespace dovrenik {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// How long after its last stroke a lent key is lent to another character, or given back,
// when a window it was typed into cannot say that it has handled the stroke.
constexpr auto unconfirmed_settle_time = 500ms;
// How long a window typed into may take to answer a ping before its keys are lent anew
// all the same (once the settle time has passed too).
constexpr auto ping_answer_time = 10s;
// After the text: how long the windows may take to answer before the keys that have
// symbols of their own get them back all the same; with the settle time under 2 s.
constexpr auto give_back_answer_time = 1500ms;
// How long the server may take to show a binding it has taken.
constexpr auto binding_confirm_time = 1s;
// The longest wait between two looks at the run's stop and pause.
constexpr auto look_interval = 50ms;
// How many characters go to a window that answers pings before it has to have handled
// those before them: a window still busy with its start (or stuck) gets its keys as it
// reads them instead of thousands at once, and one that stops reading is found out.
constexpr std::size_t characters_ahead = 64;

bool key_is_down(Display* display, std::uint8_t keycode) {
    char down[32] = {};
    XQueryKeymap(display, down);
    return (down[keycode / 8] & (1 << (keycode % 8))) != 0;
}

// Whether the keys of the map give what it says at their first two levels: no Shift,
// Lock or third-level modifier and the first group in effect.
bool keys_give_their_mapped_symbols(Display* display) {
    XkbStateRec state{};
    if (XkbGetState(display, XkbUseCoreKbd, &state) != Success) return false;
    return (state.mods & (ShiftMask | LockMask | Mod5Mask)) == 0 && state.group == 0;
}

// What this process has lent on the display, kept from one text to the next.
struct LentKey {
    std::uint32_t bound = 0;
    std::vector<std::uint32_t> own_symbols;  // as the core map has them, for the record
    XkbKeySymbols own_key;                   // as XKB has them, to give them back
    bool has_own_symbols = false;            // a key of the user's, lent only when no key is empty
    Clock::time_point last_stroke{};
    // Where the strokes on it went since it was bound: windows that answer pings, and
    // whether one went where nothing can be known.
    std::vector<xcb_window_t> windows;
    bool unconfirmed = false;
};

struct Lending {
    std::unique_ptr<InputLease> lease;
    std::map<std::uint8_t, LentKey> keys;

    // The lent keys, the one used longest ago first.
    std::vector<typing::Binding> order() const {
        std::vector<std::pair<Clock::time_point, typing::Binding>> by_use;
        for (const auto& [keycode, key] : keys)
            by_use.push_back({key.last_stroke, {keycode, key.bound}});
        std::stable_sort(by_use.begin(), by_use.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<typing::Binding> ordered;
        ordered.reserve(by_use.size());
        for (const auto& [used, binding] : by_use) ordered.push_back(binding);
        return ordered;
    }
};

// The map as this process found it: the lent keys with their own symbols. A lent key
// that no longer has its character was bound by someone else since, and is no longer
// lent.
typing::Keymap own_keymap(typing::Keymap keymap, Lending& lending) {
    for (auto lent = lending.keys.begin(); lent != lending.keys.end();) {
        const int keycode = lent->first;
        if (keymap.keysym_at(keycode, 0) != lent->second.bound) {
            if (lending.lease) lending.lease->given_back(static_cast<std::uint8_t>(keycode));
            lent = lending.keys.erase(lent);
            continue;
        }
        const auto& own = lent->second.own_symbols;
        for (std::size_t column = 0; column < own.size(); ++column) {
            keymap.set_keysym_at(keycode, static_cast<int>(column), own[column]);
        }
        ++lent;
    }
    return keymap;
}

// One stretch of a text, from its start or from where a pause held it, typed on the
// typing connection over what is lent. A client looks a key's symbols up when it handles
// the key event, fetching the map anew after a change; so a lent key keeps its character
// until every window typed into on it has handled those strokes. A window that answers
// pings says so; of any other only time can tell.
class Stretch {
  public:
    enum class End { Done, Stopped, Paused };

    Stretch(Display* display, XcbConnection& desk, const typing::Keymap& keymap, Lending& lending,
            HeldModifiers& modifiers, WindowPings& pings, TypingControl& control)
        : display_(display),
          desk_(desk),
          keymap_(keymap),
          lending_(lending),
          lease_(lending.lease.get()),
          modifiers_(modifiers),
          pings_(pings),
          control_(control) {}

    // Types the batches. `first_character`: where the planned keysyms stand in the text;
    // `next`: set to where the text goes on after a pause.
    Result<End> type(const typing::Plan& plan, std::size_t first_character, std::size_t& next) {
        if (pings_.focus_is_none()) {
            return Error(std::string(keyboard_focus_nowhere));
        }
        // The window has handled what came before (its taking of the focus, for one) before
        // its first key.
        xcb_window_t window = pings_.focused_window_that_answers();
        std::size_t sent = 0;
        const bool went_on = TRY(keep_pace(window, first_character));
        if (!went_on) return interruption();
        for (const typing::Batch& batch : plan.batches) {
            if (batch.strokes.empty()) continue;
            next = first_character + batch.strokes.front().character;
            if (!batch.bindings.empty()) {
                const bool going_on = TRY(keep_pace(window, next));
                sent = 0;
                if (!going_on || !let_windows_catch_up(keys_of(batch.bindings), ping_answer_time)) {
                    return interruption();
                }
                TRY_STATUS(bind(batch.bindings));
            }
            window = pings_.focused_window_that_answers();
            for (const typing::Stroke& stroke : batch.strokes) {
                next = first_character + stroke.character;
                if (control_.stopped() || control_.paused()) return interruption();
                if (sent == characters_ahead) {
                    const bool going_on = TRY(keep_pace(window, next));
                    if (!going_on) return interruption();
                    window = pings_.focused_window_that_answers();
                    sent = 0;
                }
                tap(stroke);
                ++sent;
                modifiers_.take_events();
                if (auto lent = lending_.keys.find(stroke.keycode); lent != lending_.keys.end()) {
                    typed_into(lent->second, window);
                }
            }
        }
        // The text counts as typed once the window has read its last key; a pause now
        // holds nothing back, as every key has gone.
        window = pings_.focused_window_that_answers();
        const bool done = TRY(keep_pace(window, first_character + plan_length(plan)));
        return !done && control_.stopped() ? End::Stopped : End::Done;
    }

    // At the end of the stretch: the keys whose strokes every window has handled get their
    // own symbols back, and keys with symbols of their own in any case, after the windows
    // had a bounded time to catch up (none when the run was stopped or paused).
    void give_back(bool interrupted) {
        if (lending_.keys.empty()) return;
        std::vector<xcb_window_t> windows;
        for (const auto& [keycode, key] : lending_.keys) {
            windows.insert(windows.end(), key.windows.begin(), key.windows.end());
        }
        deduplicate(windows);
        bool answered = windows.empty();
        if (!windows.empty() && !interrupted) {
            answered = pings_.caught_up(windows, give_back_answer_time, [this] {
                return control_.stopped();
            }) == WindowPings::Outcome::CaughtUp;
        }
        std::vector<std::uint8_t> back;
        Clock::time_point settled_at{};
        for (const auto& [keycode, key] : lending_.keys) {
            const bool settled = Clock::now() - key.last_stroke >= unconfirmed_settle_time;
            const bool handled = (!key.unconfirmed && (key.windows.empty() || answered)) || settled;
            if (handled) {
                back.push_back(keycode);
            } else if (key.has_own_symbols) {
                back.push_back(keycode);
                settled_at = std::max(settled_at, key.last_stroke + unconfirmed_settle_time);
            }
        }
        if (!interrupted) sleep_until(settled_at, [this] { return control_.stopped(); });
        restore(back);
    }

    // Every lent key, whatever was typed: the process ends.
    void give_all_back() {
        std::vector<std::uint8_t> all;
        for (const auto& [keycode, key] : lending_.keys) all.push_back(keycode);
        restore(all);
    }

  private:
    End interruption() const { return control_.stopped() ? End::Stopped : End::Paused; }

    static std::size_t plan_length(const typing::Plan& plan) {
        for (auto batch = plan.batches.rbegin(); batch != plan.batches.rend(); ++batch) {
            if (!batch->strokes.empty()) return batch->strokes.back().character + 1;
        }
        return 0;
    }

    // Waits until `window` (0: one that cannot say) has handled every key sent to it;
    // false when the run was stopped or paused meanwhile. An error when it does not
    // answer in time: then nothing tells whether the keys reach it.
    Result<bool> keep_pace(xcb_window_t window, std::size_t characters_sent) {
        if (window == 0) return true;
        switch (pings_.caught_up({window}, ping_answer_time, [this] { return interrupted(); })) {
            case WindowPings::Outcome::CaughtUp:
                return true;
            case WindowPings::Outcome::Interrupted:
                return false;
            case WindowPings::Outcome::Silent:
                break;
        }
        return Error(
            fmt::format("フォーカスのあるウィンドウが {} 秒以内にキー入力を処理しませんでした ({} "
                        "文字目まで送信)。"
                        "入力が届いたか確かめられないため中断しました",
                        std::chrono::duration_cast<std::chrono::seconds>(ping_answer_time).count(),
                        characters_sent));
    }

    bool interrupted() const { return control_.stopped() || control_.paused(); }

    static void deduplicate(std::vector<xcb_window_t>& windows) {
        std::sort(windows.begin(), windows.end());
        windows.erase(std::unique(windows.begin(), windows.end()), windows.end());
    }

    static std::vector<std::uint8_t> keys_of(const std::vector<typing::Binding>& bindings) {
        std::vector<std::uint8_t> keycodes;
        keycodes.reserve(bindings.size());
        for (const auto& binding : bindings) keycodes.push_back(binding.keycode);
        return keycodes;
    }

    static void typed_into(LentKey& key, xcb_window_t window) {
        key.last_stroke = Clock::now();
        if (window == 0) {
            key.unconfirmed = true;
        } else if (std::find(key.windows.begin(), key.windows.end(), window) == key.windows.end()) {
            key.windows.push_back(window);
        }
    }

    // False when `interrupted` said so first.
    static bool sleep_until(Clock::time_point until, const std::function<bool()>& interrupted) {
        while (Clock::now() < until) {
            if (interrupted()) return false;
            std::this_thread::sleep_for(
                std::min<Clock::duration>(until - Clock::now(), look_interval));
        }
        return true;
    }

    // Before keys already lent are lent to other characters, the windows their strokes
    // went to have handled them: they answered a ping, or are gone, or (when they cannot
    // or do not answer) the settle time has passed since the last of those strokes. False
    // when the run was stopped or paused meanwhile.
    bool let_windows_catch_up(const std::vector<std::uint8_t>& keycodes,
                              std::chrono::milliseconds answer_time) {
        std::vector<xcb_window_t> windows;
        Clock::time_point settled_at{};
        for (std::uint8_t keycode : keycodes) {
            auto lent = lending_.keys.find(keycode);
            if (lent == lending_.keys.end()) continue;
            windows.insert(windows.end(), lent->second.windows.begin(), lent->second.windows.end());
            if (lent->second.unconfirmed) {
                settled_at =
                    std::max(settled_at, lent->second.last_stroke + unconfirmed_settle_time);
            }
        }
        deduplicate(windows);
        const auto interrupted = [this] { return this->interrupted(); };
        if (!windows.empty()) {
            switch (pings_.caught_up(windows, answer_time, interrupted)) {
                case WindowPings::Outcome::Interrupted:
                    return false;
                case WindowPings::Outcome::Silent:
                    for (std::uint8_t keycode : keycodes) {
                        auto lent = lending_.keys.find(keycode);
                        if (lent == lending_.keys.end()) continue;
                        settled_at = std::max(settled_at,
                                              lent->second.last_stroke + unconfirmed_settle_time);
                    }
                    break;
                case WindowPings::Outcome::CaughtUp:
                    break;
            }
        }
        return sleep_until(settled_at, interrupted);
    }

    std::vector<std::uint32_t> own_symbols(std::uint8_t keycode) const {
        std::vector<std::uint32_t> symbols;
        for (int column = 0; column < std::max(keymap_.per_keycode, 1); ++column) {
            symbols.push_back(keymap_.keysym_at(keycode, column));
        }
        return symbols;
    }

    Status bind(const std::vector<typing::Binding>& bindings) {
        std::vector<std::uint8_t> fresh;
        for (const typing::Binding& binding : bindings) {
            if (!lending_.keys.contains(binding.keycode)) fresh.push_back(binding.keycode);
        }
        const auto own = read_xkb_keys(display_, fresh);
        if (!own) return Error("キーボードの割り当てを X サーバーから読めませんでした");
        std::map<std::uint8_t, std::uint32_t> wanted;
        std::map<std::uint8_t, XkbKeySymbols> lent_keys;
        for (const typing::Binding& binding : bindings) {
            LentKey& lent = lending_.keys[binding.keycode];
            if (auto found = own->find(binding.keycode); found != own->end()) {
                lent.own_symbols = own_symbols(binding.keycode);
                lent.own_key = found->second;
                lent.has_own_symbols = !found->second.symbols.empty();
            }
            lent.bound = binding.keysym;
            lent.last_stroke = Clock::now();
            lent.windows.clear();
            lent.unconfirmed = false;
            if (lease_) lease_->lend(binding.keycode, binding.keysym, lent.own_symbols);
            wanted[binding.keycode] = binding.keysym;
            lent_keys[binding.keycode] = lent_to(binding.keysym);
        }
        TRY_STATUS(write_xkb_keys(display_, lent_keys));
        return wait_until_bound(wanted);
    }

    // Keys pressed once the server shows the new symbols give them. A stop or a pause
    // meanwhile leaves the rest to the next look at the map.
    Status wait_until_bound(const std::map<std::uint8_t, std::uint32_t>& wanted) {
        const auto deadline = Clock::now() + binding_confirm_time;
        for (const auto& [keycode, keysym] : wanted) {
            while (first_keysym(desk_.get(), keycode) != keysym) {
                if (interrupted()) return {};
                if (Clock::now() >= deadline) {
                    return Error(fmt::format(
                        "キー {} に割り当てた文字を X サーバーが 1 秒以内に確かめませんでした",
                        keycode));
                }
                std::this_thread::sleep_for(5ms);
            }
        }
        return {};
    }

    // All in one request; a key bound to something else since is someone else's now and
    // stays. A key counts as given back only once the server has taken it.
    void restore(const std::vector<std::uint8_t>& keycodes) {
        std::map<std::uint8_t, XkbKeySymbols> own;
        for (std::uint8_t keycode : keycodes) {
            auto lent = lending_.keys.find(keycode);
            if (lent == lending_.keys.end()) continue;
            if (first_keysym(desk_.get(), keycode) == lent->second.bound) {
                own[keycode] = lent->second.own_key;
            } else {
                lending_.keys.erase(lent);
                if (lease_) lease_->given_back(keycode);
            }
        }
        if (!write_xkb_keys(display_, own).ok()) return;
        for (const auto& [keycode, key] : own) {
            lending_.keys.erase(keycode);
            if (lease_) lease_->given_back(keycode);
        }
    }

    // A character's presses and releases go to the server in one flush, so that it
    // handles them back to back. Were the press waited for before the release was sent, a
    // starved thread could hold the key down past the server's auto-repeat delay, and the
    // character would arrive twice. A Shift someone else holds already serves, and is
    // theirs to let go of.
    void tap(const typing::Stroke& stroke) {
        const std::uint8_t shift = keymap_.shift_keycode;
        const bool with_shift = stroke.with_shift && !key_is_down(display_, shift);
        if (with_shift) send_key(shift, true);
        send_key(stroke.keycode, true);
        send_key(stroke.keycode, false);
        if (with_shift) send_key(shift, false);
        XSync(display_, False);
        if (lease_) {
            lease_->released_key(stroke.keycode);
            if (with_shift) lease_->released_key(shift);
        }
    }

    // Noted before a press, so that the record never misses what a kill would leave held.
    void send_key(std::uint8_t keycode, bool press) {
        if (press) {
            if (lease_) lease_->pressing_key(keycode);
            mark_injector(display_);
        }
        modifiers_.sending(keycode, press);
        XTestFakeKeyEvent(display_, keycode, press ? True : False, CurrentTime);
    }

    Display* display_;
    XcbConnection& desk_;
    const typing::Keymap& keymap_;
    Lending& lending_;
    InputLease* lease_;
    HeldModifiers& modifiers_;
    WindowPings& pings_;
    TypingControl& control_;
};

Error untypable(char32_t character) {
    std::string shown;
    if (character < 0x20) {
        shown = fmt::format("U+{:04X}", static_cast<std::uint32_t>(character));
    } else {
        text::append_utf8(shown, character);
        shown = fmt::format("'{}'", shown);
    }
    return Error(
        fmt::format("{} を打てません: "
                    "キーボードにその文字のキーがなく、割り当てを変えてよい空きキーもありません",
                    shown));
}

// A control that never stops or pauses: for giving keys back when the process ends.
class Uninterrupted final : public TypingControl {
  public:
    bool stopped() const override { return false; }
    bool paused() const override { return false; }
    bool hold_while_paused() override { return true; }
};

class XTestTyper final : public TextTyper {
  public:
    explicit XTestTyper(std::shared_ptr<InjectorRegistry> injectors)
        : injectors_(std::move(injectors)) {}

    Status type_text(std::string_view text, TypingControl& control) override {
        std::lock_guard lock(mutex_);
        DisplayPtr display = open_default_display();
        std::unique_ptr<XcbConnection> desk = XcbConnection::open();
        if (!display || !desk) {
            return Error("キーボード入力のための X ディスプレイに接続できませんでした");
        }
        int event_base = 0, error_base = 0, major = 0, minor = 0;
        if (!XTestQueryExtension(display.get(), &event_base, &error_base, &major, &minor)) {
            return Error("X サーバーに XTEST 拡張がありません");
        }
        auto first_map = read_keyboard_map(desk->get());
        if (!first_map) return Error("キーボードの割り当てを X サーバーから読めませんでした");
        // The listener tells this application's input from the desktop's by the client's
        // resource-ID base, exactly as for the XTEST injectors.
        const std::uint64_t id_base = register_injector(display.get(), injectors_.get());
        if (!lending_.lease) lending_.lease = InputLease::open(display.get());
        Status outcome = type_stretches(display.get(), *desk, std::move(*first_map),
                                        typing::keysyms_of_text(text), control);
        XSync(display.get(), False);
        if (injectors_) injectors_->retire(id_base);
        return outcome;
    }

    void give_back_lent_keys() override {
        std::lock_guard lock(mutex_);
        if (!lending_.keys.empty()) {
            DisplayPtr display = open_default_display();
            std::unique_ptr<XcbConnection> desk = XcbConnection::open();
            auto map = desk ? read_keyboard_map(desk->get()) : std::nullopt;
            if (display && map) {
                HeldModifiers modifiers(display.get(), {});
                WindowPings pings(*desk);
                Uninterrupted control;
                const typing::Keymap keymap = own_keymap(map->keymap, lending_);
                Stretch(display.get(), *desk, keymap, lending_, modifiers, pings, control)
                    .give_all_back();
            }
        }
        lending_.lease.reset();
    }

  private:
    // The text in stretches: the whole of it, or up to a pause and on from there once the
    // run goes on. Each stretch plans over the map as it is then, with the modifiers that
    // are held then let go of for it and pressed again after it.
    Status type_stretches(Display* display, XcbConnection& desk, KeyboardMap map,
                          const std::vector<std::uint32_t>& keysyms, TypingControl& control) {
        HeldModifiers modifiers(display, map.liftable_modifiers);
        WindowPings pings(desk);
        std::size_t next = 0;
        for (bool first = true;; first = false) {
            if (!first) {
                auto now = read_keyboard_map(desk.get());
                if (!now) return Error("キーボードの割り当てを X サーバーから読めませんでした");
                map = std::move(*now);
            }
            modifiers.let_go();
            const typing::Keymap keymap = own_keymap(map.keymap, lending_);
            const std::vector<std::uint32_t> rest(keysyms.begin() + static_cast<long>(next),
                                                  keysyms.end());
            const typing::Plan plan = typing::plan(
                rest, keymap, keys_give_their_mapped_symbols(display), lending_.order());
            // Refused before its first key: a text typed with a character left out would
            // pass for typed.
            if (plan.untypable) {
                modifiers.press_again();
                return untypable(typing::character_of(rest[*plan.untypable]));
            }
            Stretch stretch(display, desk, keymap, lending_, modifiers, pings, control);
            std::size_t went_on_to = next;
            Result<Stretch::End> end = stretch.type(plan, next, went_on_to);
            modifiers.press_again();
            stretch.give_back(!end.ok() || *end != Stretch::End::Done);
            if (!end.ok()) return end.error();
            if (*end != Stretch::End::Paused || !control.hold_while_paused()) return {};
            next = went_on_to;
        }
    }

    std::shared_ptr<InjectorRegistry> injectors_;
    std::mutex mutex_;  // one text at a time, each over what the ones before it lent
    Lending lending_;
};

}  // namespace

std::shared_ptr<TextTyper> make_xtest_typer(std::shared_ptr<InjectorRegistry> injectors) {
    return std::make_shared<XTestTyper>(std::move(injectors));
}

}  // namespace dovrenik
