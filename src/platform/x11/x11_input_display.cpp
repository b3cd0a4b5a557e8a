#include "platform/x11/x11_input_display.hpp"

#include "platform/x11/x11_display.hpp"

namespace dovrenik {
namespace {

class X11InputDisplay final : public InputDisplay {
  public:
    Status check() override {
        // Opened and closed at once: a server that went away since is noticed, and a
        // session without one ($DISPLAY unset) is told at no cost.
        if (!open_default_display()) return Error("X ディスプレイを開けません");
        return {};
    }
};

}  // namespace

std::shared_ptr<InputDisplay> make_x11_input_display() {
    return std::make_shared<X11InputDisplay>();
}

}  // namespace dovrenik
