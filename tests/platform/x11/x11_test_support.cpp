#include "x11_test_support.hpp"

#include "platform/x11/x11_headers.hpp"

namespace dovrenik::x11_testing {
namespace {

std::shared_ptr<void> open_connection() {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return nullptr;
    return std::shared_ptr<void>(
        display, [](void* opened) { XCloseDisplay(static_cast<Display*>(opened)); });
}

Display* display_of(const std::shared_ptr<void>& connection) {
    return static_cast<Display*>(connection.get());
}

}  // namespace

FocusWindow::FocusWindow() : connection_(open_connection()) {
    if (!connection_) return;
    Display* d = display_of(connection_);
    window_ = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 640, 480, 0, 0, 0);
    XMapRaised(d, window_);
    XSync(d, False);
    // Focusing a window that is not viewable is an X error, and a reparenting window
    // manager unmaps and maps it again a moment after it first became viewable: so the
    // focus is asked for until it holds, with such errors ignored meanwhile.
    const auto previous_handler = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    for (int i = 0; i < 200; ++i) {
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(d, window_, &attributes) && attributes.map_state == IsViewable) {
            XSetInputFocus(d, window_, RevertToParent, CurrentTime);
            XSync(d, False);
            Window focused = 0;
            int revert = 0;
            XGetInputFocus(d, &focused, &revert);
            if (focused == window_) break;
        }
        std::this_thread::sleep_for(10ms);
    }
    XSync(d, False);
    XSetErrorHandler(previous_handler);
}

FocusWindow::~FocusWindow() {
    if (connection_) {
        XDestroyWindow(display_of(connection_), window_);
        XSync(display_of(connection_), False);
    }
}

TestInjector::TestInjector() : connection_(open_connection()) {}

void TestInjector::key(unsigned keycode, bool press) {
    XTestFakeKeyEvent(display_of(connection_), keycode, press, CurrentTime);
    XSync(display_of(connection_), False);
}

void TestInjector::button(unsigned number, bool press) {
    XTestFakeButtonEvent(display_of(connection_), number, press, CurrentTime);
    XSync(display_of(connection_), False);
}

void TestInjector::move(int x, int y) {
    XTestFakeMotionEvent(display_of(connection_), 0, x, y, CurrentTime);
    XSync(display_of(connection_), False);
}

bool init_xlib_threads() { return XInitThreads() != 0; }

}  // namespace dovrenik::x11_testing
