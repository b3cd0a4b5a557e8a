#pragma once
// Synthesised input as the engine sees it. The X11 XTEST injector implements it in
// platform/x11; tests use fakes.

#include <cstdint>
#include <memory>
#include <string_view>

#include "common/result.hpp"
#include "engine/input/input_key.hpp"

namespace dovrenik {

// One connection to the display, kept for a whole run (a playback or a script run).
// Every call sends one event and waits until the server has handled it; false when the
// event could not be sent (a key without a keycode, a refused request).
class InputInjector {
  public:
    virtual ~InputInjector() = default;
    virtual bool press_key(PhysicalKey key) = 0;
    virtual bool release_key(PhysicalKey key) = 0;
    // X11 button numbers: 1 left, 2 middle, 3 right, 4-7 wheel steps.
    virtual bool press_button(std::uint8_t button) = 0;
    virtual bool release_button(std::uint8_t button) = 0;
    // Absolute position on the first screen.
    virtual bool move_pointer(std::int32_t x, std::int32_t y) = 0;
    // Whether no window has the keyboard's focus now, so that key presses reach nobody
    // (under XWayland: a Wayland window has it).
    virtual bool keyboard_focus_is_none() { return false; }
};

// What a key statement or TYPE ends with when keyboard_focus_is_none().
inline constexpr std::string_view keyboard_focus_nowhere =
    "キーボードのフォーカスを持つ X のウィンドウがないため、キー入力はどこにも届きません"
    " (Wayland のウィンドウには届きません)";

class InputInjectorFactory {
  public:
    virtual ~InputInjectorFactory() = default;
    // A new connection; an error when there is no display or no XTEST.
    virtual Result<std::unique_ptr<InputInjector>> open() = 0;
};

}  // namespace dovrenik
