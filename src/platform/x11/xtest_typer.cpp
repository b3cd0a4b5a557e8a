#include "platform/x11/xtest_typer.hpp"

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/x11/injector_mark.hpp"
#include "platform/x11/input_lease.hpp"
#include "platform/x11/typing_plan.hpp"
#include "platform/x11/x11_display.hpp"
#include "platform/x11/x11_headers.hpp"

#include <X11/keysym.h>

namespace dovrenik {
namespace {

using Clock = std::chrono::steady_clock;

// How long after its last stroke a lent key is lent to another character when every
// spare key is lent and the window typed into cannot say it has handled the stroke.
constexpr auto binding_settle_time = std::chrono::milliseconds(200);
// How long a window in front may take to answer a ping before it counts as one that
// cannot.
constexpr auto ping_answer_time = std::chrono::seconds(10);
// How long the server may take to report a binding as made.
constexpr auto binding_confirm_time = std::chrono::seconds(2);

// The window of the focused client that lists `protocol` in WM_PROTOCOLS, searched from
// the focus upwards (a window manager's frame sits between it and the root).
Window focused_window_with_protocol(Display* display, Atom protocol) {
    Window window = 0;
    int revert = 0;
    XGetInputFocus(display, &window, &revert);
    const Window root = DefaultRootWindow(display);
    while (window != 0 && window != PointerRoot && window != root) {
        Atom* protocols = nullptr;
        int count = 0;
        if (XGetWMProtocols(display, window, &protocols, &count) != 0) {
            bool listed = false;
            for (int i = 0; i < count; ++i) listed = listed || protocols[i] == protocol;
            XFree(protocols);
            if (listed) return window;
        }
        Window parent = 0;
        Window tree_root = 0;
        Window* children = nullptr;
        unsigned int child_count = 0;
        if (XQueryTree(display, window, &tree_root, &parent, &children, &child_count) == 0) {
            return 0;
        }
        if (children != nullptr) XFree(children);
        window = parent;
    }
    return 0;
}

typing::Keymap read_keymap(Display* display) {
    typing::Keymap keymap;
    int min_keycode = 8;
    int max_keycode = 255;
    XDisplayKeycodes(display, &min_keycode, &max_keycode);
    int per_keycode = 0;
    KeySym* keysyms = XGetKeyboardMapping(display, static_cast<KeyCode>(min_keycode),
                                          max_keycode - min_keycode + 1, &per_keycode);
    keymap.min_keycode = min_keycode;
    if (keysyms != nullptr) {
        keymap.per_keycode = per_keycode;
        const std::size_t count =
            static_cast<std::size_t>(max_keycode - min_keycode + 1) * per_keycode;
        keymap.keysyms.assign(keysyms, keysyms + count);
        XFree(keysyms);
    }
    if (XModifierKeymap* modifiers = XGetModifierMapping(display)) {
        const int total = 8 * modifiers->max_keypermod;
        for (int i = 0; i < total; ++i) {
            if (modifiers->modifiermap[i] != 0) {
                keymap.modifier_keycodes.push_back(modifiers->modifiermap[i]);
            }
        }
        // The first Shift key of the modifier map.
        for (int i = 0; i < modifiers->max_keypermod; ++i) {
            const KeyCode keycode =
                modifiers->modifiermap[ShiftMapIndex * modifiers->max_keypermod + i];
            if (keycode != 0) {
                keymap.shift_keycode = keycode;
                break;
            }
        }
        XFreeModifiermap(modifiers);
    }
    return keymap;
}

// Whether the keys of the map give what it says at their first two levels: no Shift,
// Lock or third-level modifier and the first group in effect.
bool keys_give_their_mapped_symbols(Display* display) {
    XkbStateRec state{};
    if (XkbGetState(display, XkbUseCoreKbd, &state) != Success) return false;
    return (state.mods & (ShiftMask | LockMask | Mod5Mask)) == 0 && state.group == 0;
}

bool is_lock_keysym(KeySym keysym) {
    return keysym == XK_Caps_Lock || keysym == XK_Shift_Lock || keysym == XK_Num_Lock ||
           keysym == XK_Scroll_Lock || keysym == XK_ISO_Lock || keysym == XK_Kana_Lock;
}

// The keys of the modifier map that change what a key gives while they are held (Shift,
// Control, Alt, the logo keys, AltGr): those a held one is let go of while a character is
// typed. Lock keys are left alone, since pressing one again would toggle its lock.
std::vector<std::uint8_t> held_modifier_candidates(Display* display) {
    std::vector<std::uint8_t> keycodes;
    XModifierKeymap* modifiers = XGetModifierMapping(display);
    if (modifiers == nullptr) return keycodes;
    for (int row = 0; row < 8; ++row) {
        if (row == LockMapIndex) continue;
        for (int i = 0; i < modifiers->max_keypermod; ++i) {
            const KeyCode keycode = modifiers->modifiermap[row * modifiers->max_keypermod + i];
            if (keycode == 0 || is_lock_keysym(XkbKeycodeToKeysym(display, keycode, 0, 0))) {
                continue;
            }
            if (std::find(keycodes.begin(), keycodes.end(), keycode) == keycodes.end()) {
                keycodes.push_back(keycode);
            }
        }
    }
    XFreeModifiermap(modifiers);
    return keycodes;
}

// What this process has lent on the display, kept from one text to the next: each lent
// key's character and own symbols, the keys in the order they were last used, the crash
// record, and the windows the keys were typed into since they were lent.
struct Lending {
    struct Key {
        std::uint32_t bound = 0;
        std::vector<std::uint32_t> own_symbols;
        Clock::time_point last_stroke{};
    };
    std::unique_ptr<InputLease> lease;
    std::map<std::uint8_t, Key> keys;
    std::vector<typing::Binding> order;  // used longest ago first
    // The one window typed into on lent keys since they were lent, if it can answer a
    // ping; `typed_elsewhere` once another window, or one that cannot, was typed into.
    Window typed_window = 0;
    bool typed_elsewhere = false;
};

// One text on a connection of its own, over what is lent. A client looks a key's symbols
// up when it handles the key event, fetching the map anew after a change; a lent key must
// keep its character until every client has handled the strokes typed on it, or the
// character is lost (or another one arrives). A client in front that answers the window
// manager's ping has handled every earlier event once it answers; of any other nothing can
// be known, so what it was typed on stays lent until the process gives it back.
class Typing {
  public:
    Typing(Display* display, const typing::Keymap& keymap, Lending& lending)
        : display_(display),
          keymap_(keymap),
          lending_(lending),
          lease_(lending.lease.get()),
          modifier_candidates_(held_modifier_candidates(display)),
          wm_protocols_(XInternAtom(display, "WM_PROTOCOLS", False)),
          wm_ping_(XInternAtom(display, "_NET_WM_PING", False)) {}

    void type(const typing::Batch& batch) {
        if (!batch.bindings.empty()) bind(batch.bindings);
        note_typed_window(batch);
        for (const typing::Stroke& stroke : batch.strokes) {
            // A modifier the user holds (Ctrl, Alt, ...) would turn the character into a
            // control character or a shortcut: it is let go of for the character and
            // pressed again after it, so the user's hold goes on.
            const std::vector<std::uint8_t> let_go = release_held_modifiers();
            tap(stroke);
            if (auto lent = lending_.keys.find(stroke.keycode); lent != lending_.keys.end()) {
                lent->second.last_stroke = Clock::now();
            }
            // The user's own keys: not this process's to let go of after a crash.
            for (std::uint8_t keycode : let_go) {
                XTestFakeKeyEvent(display_, keycode, True, CurrentTime);
                XSync(display_, False);
            }
        }
    }

    // The lent keys get their own symbols back once the window typed into says it has
    // handled every stroke, or always (`whatever_was_typed`: the process ends).
    void give_back(bool whatever_was_typed) {
        if (lending_.keys.empty()) return;
        if (!windows_have_caught_up() && !whatever_was_typed) return;
        restore_own_symbols();
        lending_.keys.clear();
        lending_.order.clear();
        lending_.typed_window = 0;
        lending_.typed_elsewhere = false;
        if (lease_) lease_->give_all_back();
    }

  private:
    std::vector<std::uint8_t> release_held_modifiers() {
        std::vector<std::uint8_t> released;
        char down[32] = {};
        XQueryKeymap(display_, down);
        for (std::uint8_t keycode : modifier_candidates_) {
            if ((down[keycode / 8] & (1 << (keycode % 8))) == 0) continue;
            key(keycode, false);
            released.push_back(keycode);
        }
        return released;
    }

    void key(std::uint8_t keycode, bool press) {
        send_key(keycode, press);
        XSync(display_, False);
        if (lease_ && !press) lease_->released_key(keycode);
    }

    // A character's presses and releases go to the server in one flush, so that it
    // handles them back to back. Were the press waited for before the release was sent, a
    // starved thread could hold the key down past the server's auto-repeat delay, and the
    // character would arrive twice.
    void tap(const typing::Stroke& stroke) {
        if (stroke.with_shift) send_key(keymap_.shift_keycode, true);
        send_key(stroke.keycode, true);
        send_key(stroke.keycode, false);
        if (stroke.with_shift) send_key(keymap_.shift_keycode, false);
        XSync(display_, False);
        if (lease_) {
            lease_->released_key(stroke.keycode);
            if (stroke.with_shift) lease_->released_key(keymap_.shift_keycode);
        }
    }

    // Noted before a press, so that the record never misses what a kill would leave held.
    void send_key(std::uint8_t keycode, bool press) {
        if (press) {
            if (lease_) lease_->pressing_key(keycode);
            mark_injector(display_);
        }
        XTestFakeKeyEvent(display_, keycode, press ? True : False, CurrentTime);
    }

    // The window in front, before strokes on lent keys go to it.
    void note_typed_window(const typing::Batch& batch) {
        const bool on_lent_keys = std::any_of(
            batch.strokes.begin(), batch.strokes.end(),
            [this](const auto& stroke) { return lending_.keys.contains(stroke.keycode); });
        if (!on_lent_keys || lending_.typed_elsewhere) return;
        const Window window = focused_window_with_protocol(display_, wm_ping_);
        if (window == 0 || (lending_.typed_window != 0 && lending_.typed_window != window)) {
            lending_.typed_elsewhere = true;
        } else {
            lending_.typed_window = window;
        }
    }

    // Whether every stroke on a lent key has been handled, as far as can be known: the one
    // window they went to is still in front and answers a ping.
    bool windows_have_caught_up() {
        return !lending_.typed_elsewhere &&
               (lending_.typed_window == 0 ||
                (focused_window_with_protocol(display_, wm_ping_) == lending_.typed_window &&
                 answers_ping(lending_.typed_window)));
    }

    // The client answers on the root window once it has handled every earlier event.
    bool answers_ping(Window target) {
        const Window root = DefaultRootWindow(display_);
        XSelectInput(display_, root, SubstructureNotifyMask);
        XEvent ping{};
        ping.xclient.type = ClientMessage;
        ping.xclient.window = target;
        ping.xclient.message_type = wm_protocols_;
        ping.xclient.format = 32;
        ping.xclient.data.l[0] = static_cast<long>(wm_ping_);
        ping.xclient.data.l[1] = static_cast<long>(++ping_serial_);
        ping.xclient.data.l[2] = static_cast<long>(target);
        XSendEvent(display_, target, False, NoEventMask, &ping);
        XSync(display_, False);
        const auto deadline = Clock::now() + ping_answer_time;
        bool answered = false;
        while (!answered && Clock::now() < deadline) {
            if (XPending(display_) == 0) {
                pollfd readable{ConnectionNumber(display_), POLLIN, 0};
                ::poll(&readable, 1, 100);
                continue;
            }
            XEvent event{};
            XNextEvent(display_, &event);
            answered = event.type == ClientMessage && event.xclient.message_type == wm_protocols_ &&
                       static_cast<Atom>(event.xclient.data.l[0]) == wm_ping_ &&
                       event.xclient.data.l[1] == static_cast<long>(ping_serial_);
        }
        XSelectInput(display_, root, NoEventMask);
        return answered;
    }

    // Before keys already lent are lent to other characters: their earlier strokes must
    // have been handled. Only when every spare key is lent can this happen; then a window
    // that cannot say so gets the time a client takes to handle a stroke.
    void let_clients_catch_up(const std::vector<typing::Binding>& bindings) {
        std::optional<Clock::time_point> last_stroke;
        for (const typing::Binding& binding : bindings) {
            auto lent = lending_.keys.find(binding.keycode);
            if (lent == lending_.keys.end()) continue;
            last_stroke =
                std::max(last_stroke.value_or(lent->second.last_stroke), lent->second.last_stroke);
        }
        if (!last_stroke || windows_have_caught_up()) return;
        std::this_thread::sleep_until(*last_stroke + binding_settle_time);
    }

    void bind(std::vector<typing::Binding> bindings) {
        let_clients_catch_up(bindings);
        // Neighbouring keys go in one request: every change makes each client (and the
        // window manager, which grabs its keys again) reread the map.
        std::sort(bindings.begin(), bindings.end(),
                  [](const auto& a, const auto& b) { return a.keycode < b.keycode; });
        for (std::size_t first = 0; first < bindings.size();) {
            std::size_t end = first + 1;
            while (end < bindings.size() &&
                   bindings[end].keycode == bindings[end - 1].keycode + 1) {
                ++end;
            }
            std::vector<KeySym> both_levels;
            for (std::size_t i = first; i < end; ++i) {
                both_levels.insert(both_levels.end(), 2, bindings[i].keysym);
                Lending::Key& lent = lending_.keys[bindings[i].keycode];
                if (lent.own_symbols.empty()) lent.own_symbols = own_symbols(bindings[i].keycode);
                lent.bound = bindings[i].keysym;
                if (lease_) lease_->lend(bindings[i].keycode, bindings[i].keysym, lent.own_symbols);
            }
            XChangeKeyboardMapping(display_, bindings[first].keycode, 2, both_levels.data(),
                                   static_cast<int>(end - first));
            first = end;
        }
        XSync(display_, False);
        wait_until_bound(bindings);
    }

    // The server has made the change once it reports it; keys pressed from then on give
    // the new symbols.
    void wait_until_bound(const std::vector<typing::Binding>& bindings) {
        const auto deadline = Clock::now() + binding_confirm_time;
        while (Clock::now() < deadline) {
            bool all = true;
            for (const typing::Binding& binding : bindings) {
                all = keysym_of(binding.keycode) == binding.keysym;
                if (!all) break;
            }
            if (all) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    KeySym keysym_of(std::uint8_t keycode) {
        int per_keycode = 0;
        KeySym* now = XGetKeyboardMapping(display_, keycode, 1, &per_keycode);
        const KeySym first = now != nullptr && per_keycode > 0 ? now[0] : NoSymbol;
        if (now != nullptr) XFree(now);
        return first;
    }

    std::vector<std::uint32_t> own_symbols(std::uint8_t keycode) const {
        std::vector<std::uint32_t> symbols;
        for (int column = 0; column < std::max(keymap_.per_keycode, 1); ++column) {
            symbols.push_back(keymap_.keysym_at(keycode, column));
        }
        return symbols;
    }

    // Neighbours in one request; a key bound to something else since is someone else's
    // now and stays.
    void restore_own_symbols() {
        std::vector<std::uint8_t> ours;
        for (const auto& [keycode, lent] : lending_.keys) {
            if (keysym_of(keycode) == lent.bound) ours.push_back(keycode);
        }
        const int columns = std::max(keymap_.per_keycode, 1);
        for (std::size_t first = 0; first < ours.size();) {
            std::size_t end = first + 1;
            while (end < ours.size() && ours[end] == ours[end - 1] + 1) ++end;
            std::vector<KeySym> original;
            for (std::size_t i = first; i < end; ++i) {
                std::vector<std::uint32_t> own = lending_.keys[ours[i]].own_symbols;
                own.resize(static_cast<std::size_t>(columns), NoSymbol);
                original.insert(original.end(), own.begin(), own.end());
            }
            XChangeKeyboardMapping(display_, ours[first], columns, original.data(),
                                   static_cast<int>(end - first));
            first = end;
        }
        XSync(display_, False);
    }

    Display* display_;
    const typing::Keymap& keymap_;
    Lending& lending_;
    InputLease* lease_;
    std::vector<std::uint8_t> modifier_candidates_;
    Atom wm_protocols_;
    Atom wm_ping_;
    unsigned long ping_serial_ = 0;
};

// The map as this process found it: the lent keys with their own symbols. A lent key
// that no longer has its character was bound by someone else since, and is no longer
// lent.
typing::Keymap own_keymap(typing::Keymap keymap, Lending& lending) {
    for (auto lent = lending.keys.begin(); lent != lending.keys.end();) {
        const int keycode = lent->first;
        if (keymap.keysym_at(keycode, 0) != lent->second.bound) {
            std::erase_if(lending.order,
                          [keycode](const auto& key) { return key.keycode == keycode; });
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

class XTestTyper final : public TextTyper {
  public:
    explicit XTestTyper(std::shared_ptr<InjectorRegistry> injectors)
        : injectors_(std::move(injectors)) {}

    Status type_text(std::string_view text) override {
        std::lock_guard lock(mutex_);
        DisplayPtr display = open_default_display();
        if (!display) return Error("キーボード入力のための X ディスプレイに接続できませんでした");
        int event_base = 0, error_base = 0, major = 0, minor = 0;
        if (!XTestQueryExtension(display.get(), &event_base, &error_base, &major, &minor)) {
            return Error("X サーバーに XTEST 拡張がありません");
        }
        // The listener tells this application's input from the desktop's by the client's
        // resource-ID base, exactly as for the XTEST injectors.
        const std::uint64_t id_base = register_injector(display.get(), injectors_.get());
        {
            if (!lending_.lease) lending_.lease = InputLease::open(display.get());
            const typing::Keymap keymap = own_keymap(read_keymap(display.get()), lending_);
            const auto planned =
                typing::plan(typing::keysyms_of_text(text), keymap,
                             keys_give_their_mapped_symbols(display.get()), lending_.order);
            Typing typing(display.get(), keymap, lending_);
            for (const typing::Batch& batch : planned.batches) typing.type(batch);
            lending_.order = planned.lent;
            typing.give_back(/*whatever_was_typed=*/false);
        }
        XSync(display.get(), False);
        if (injectors_) injectors_->retire(id_base);
        return {};
    }

    void give_back_lent_keys() override {
        std::lock_guard lock(mutex_);
        if (!lending_.keys.empty()) {
            if (DisplayPtr display = open_default_display()) {
                const typing::Keymap keymap = own_keymap(read_keymap(display.get()), lending_);
                Typing(display.get(), keymap, lending_).give_back(/*whatever_was_typed=*/true);
            }
        }
        lending_.lease.reset();
    }

  private:
    std::shared_ptr<InjectorRegistry> injectors_;
    std::mutex mutex_;  // one text at a time, each over what the ones before it lent
    Lending lending_;
};

}  // namespace

std::shared_ptr<TextTyper> make_xtest_typer(std::shared_ptr<InjectorRegistry> injectors) {
    return std::make_shared<XTestTyper>(std::move(injectors));
}

}  // namespace dovrenik
