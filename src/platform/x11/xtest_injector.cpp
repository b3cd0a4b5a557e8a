#include "platform/x11/xtest_injector.hpp"

#include "platform/x11/x11_headers.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "platform/x11/injector_mark.hpp"
#include "platform/x11/input_lease.hpp"
#include "platform/x11/x11_display.hpp"

namespace dovrenik {
namespace {

// The wheel buttons are the highest the engine sends; the XTEST pointer has more, but a
// number beyond its buttons would be an X error, which ends the process.
constexpr std::uint8_t highest_button = 7;

std::int16_t clamp_to_int16(std::int32_t value) {
    return static_cast<std::int16_t>(std::clamp<std::int32_t>(
        value, std::numeric_limits<std::int16_t>::min(), std::numeric_limits<std::int16_t>::max()));
}

class XTestInjector final : public InputInjector {
  public:
    XTestInjector(DisplayPtr display, std::shared_ptr<InjectorRegistry> injectors,
                  std::uint64_t id_base)
        : display_(std::move(display)),
          lease_(InputLease::open(display_.get())),
          injectors_(std::move(injectors)),
          id_base_(id_base) {
        XDisplayKeycodes(display_.get(), &min_keycode_, &max_keycode_);
    }

    ~XTestInjector() override {
        XSync(display_.get(), False);
        // The listener forgets this client when the server reports it gone, after its
        // last requests; until then its key presses still count as the application's.
        if (injectors_) injectors_->retire(id_base_);
    }

    bool press_key(PhysicalKey key) override { return send_key(key, True); }
    bool release_key(PhysicalKey key) override { return send_key(key, False); }
    bool press_button(std::uint8_t button) override { return send_button(button, True); }
    bool release_button(std::uint8_t button) override { return send_button(button, False); }
    bool keyboard_focus_is_none() override {
        Window focus = None;
        int revert = 0;
        XGetInputFocus(display_.get(), &focus, &revert);
        return focus == None;
    }

    bool move_pointer(std::int32_t x, std::int32_t y) override {
        // Coordinates on the wire are 16-bit; clamping keeps a far position at the edge
        // instead of wrapping it to the other side of the screen.
        if (!XTestFakeMotionEvent(display_.get(), 0, clamp_to_int16(x), clamp_to_int16(y),
                                  CurrentTime)) {
            return false;
        }
        return synchronise();
    }

  private:
    bool send_key(PhysicalKey key, Bool pressed) {
        const auto keycode = x11_keycode_of(key);
        if (!keycode || *keycode < min_keycode_ || *keycode > max_keycode_) return false;
        // Noted before a press and after a release, so that the record never misses what
        // a kill in between would leave held.
        const auto code = static_cast<std::uint8_t>(*keycode);
        if (pressed) {
            if (lease_) lease_->pressing_key(code);
            mark_injector(display_.get());
        }
        if (!XTestFakeKeyEvent(display_.get(), *keycode, pressed, CurrentTime)) return false;
        synchronise();
        if (lease_ && !pressed) lease_->released_key(code);
        return true;
    }

    bool send_button(std::uint8_t button, Bool pressed) {
        if (button < 1 || button > highest_button) return false;
        if (lease_ && pressed) lease_->pressing_button(button);
        if (!XTestFakeButtonEvent(display_.get(), button, pressed, CurrentTime)) return false;
        synchronise();
        if (lease_ && !pressed) lease_->released_button(button);
        return true;
    }

    // Waits until the server has handled the event, so events keep their order against
    // other clients and the listener sees them promptly.
    bool synchronise() {
        XSync(display_.get(), False);
        return true;
    }

    DisplayPtr display_;
    std::unique_ptr<InputLease> lease_;
    std::shared_ptr<InjectorRegistry> injectors_;
    std::uint64_t id_base_;
    int min_keycode_ = 8;
    int max_keycode_ = 255;
};

}  // namespace

XTestInjectorFactory::XTestInjectorFactory(std::shared_ptr<InjectorRegistry> injectors)
    : injectors_(std::move(injectors)) {}

Result<std::unique_ptr<InputInjector>> XTestInjectorFactory::open() {
    DisplayPtr display = open_default_display();
    if (!display) return Error("X ディスプレイに接続できませんでした");
    int event_base = 0;
    int error_base = 0;
    int major = 0;
    int minor = 0;
    if (!XTestQueryExtension(display.get(), &event_base, &error_base, &major, &minor)) {
        return Error("X サーバーに XTEST 拡張がありません");
    }
    const std::uint64_t id_base = register_injector(display.get(), injectors_.get());
    return std::unique_ptr<InputInjector>(
        new XTestInjector(std::move(display), injectors_, id_base));
}

}  // namespace dovrenik
