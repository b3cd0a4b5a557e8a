/*
 * Routes the X errors of one display into a process-wide slot and the rest to the handler found at
 * construction. Xlib reports errors late, so both reading and teardown synchronise first.
 */
#include "platform/x11/x_error_trap.hpp"

#include <atomic>

namespace dovrenik {
namespace {

// Xlib knows one error handler for the whole process, so what it hands over is kept here.
struct TrapState {
    std::atomic<Display*> display{nullptr};
    std::atomic<int> first_error{0};
    XErrorHandler previous = nullptr;
};

TrapState& trap_state() {
    static TrapState state;
    return state;
}

int keep_or_pass_on(Display* display, XErrorEvent* error) {
    TrapState& state = trap_state();
    if (display == state.display.load()) {
        int none = 0;
        // Zero marks an empty slot, so the first error stays: after 8, a following 3 changes
        // nothing.
        state.first_error.compare_exchange_strong(none, error->error_code);
        return 0;
    }
    return state.previous != nullptr ? state.previous(display, error) : 0;
}

}  // namespace

XErrorTrap::XErrorTrap(Display* display) : display_(display) {
    TrapState& state = trap_state();
    state.first_error.store(0);
    state.display.store(display);
    state.previous = XSetErrorHandler(keep_or_pass_on);
}

XErrorTrap::~XErrorTrap() {
    // Errors of requests still under way must arrive while the handler is in place.
    XSync(display_, False);
    TrapState& state = trap_state();
    XSetErrorHandler(state.previous);
    state.display.store(nullptr);
}

int XErrorTrap::take_error() {
    XSync(display_, False);
    return trap_state().first_error.exchange(0);
}

}  // namespace dovrenik
