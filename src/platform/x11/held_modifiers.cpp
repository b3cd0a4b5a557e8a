/*
 * Releases held modifiers and later presses them again through XTest, telling its own key events
 * from other clients' by counting. sending() raises a key's counter before an event goes out, and
 * take() lowers it when the matching raw event comes back; a raw event that finds the counter at
 * zero marks the key touched. let_go() starts a round by clearing that mark and noting which keys
 * are down, and press_again() ends it. Without XI2, watching_ stays false and both return at once.
 */
#include "platform/x11/held_modifiers.hpp"

namespace dovrenik {
namespace {

// One bit per keycode: keycode 50 is bit 2 of byte 6.
bool is_down(const char (&keys)[32], std::uint8_t keycode) {
    return (keys[keycode / 8] & (1 << (keycode % 8))) != 0;
}

void select_raw_keys(Display* display, bool on) {
    unsigned char mask[XIMaskLen(XI_LASTEVENT)] = {};
    if (on) {
        XISetMask(mask, XI_RawKeyPress);
        XISetMask(mask, XI_RawKeyRelease);
    }
    // With `on` false the mask is empty, which ends the selection.
    XIEventMask events{XIAllMasterDevices, static_cast<int>(sizeof mask), mask};
    XISelectEvents(display, DefaultRootWindow(display), &events, 1);
}

}  // namespace

HeldModifiers::HeldModifiers(Display* display, const std::vector<std::uint8_t>& liftable)
    : display_(display) {
    int first_event = 0;
    int first_error = 0;
    // 2.1 and later send raw events to the root window whatever grab is active.
    int major = 2;
    int minor = 2;
    // XIQueryVersion overwrites major and minor with what the server supports, so the last test
    // judges its answer, not the request.
    watching_ = XQueryExtension(display, "XInputExtension", &opcode_, &first_event, &first_error) &&
                XIQueryVersion(display, &major, &minor) == Success && major >= 2;
    if (!watching_) return;
    for (std::uint8_t keycode : liftable) modifiers_.push_back({keycode});
    select_raw_keys(display, true);
    XSync(display, False);
}

HeldModifiers::~HeldModifiers() {
    if (!watching_) return;
    select_raw_keys(display_, false);
    XSync(display_, False);
}

HeldModifiers::Watched* HeldModifiers::watched(std::uint8_t keycode) {
    for (Watched& modifier : modifiers_) {
        if (modifier.keycode == keycode) return &modifier;
    }
    return nullptr;
}

void HeldModifiers::sending(std::uint8_t keycode, bool press) {
    if (Watched* modifier = watched(keycode))
        ++(press ? modifier->own_presses : modifier->own_releases);
}

void HeldModifiers::take(XEvent& event) {
    XGenericEventCookie& cookie = event.xcookie;
    if (cookie.type != GenericEvent || cookie.extension != opcode_) return;
    if (cookie.evtype != XI_RawKeyPress && cookie.evtype != XI_RawKeyRelease) return;
    if (!XGetEventData(display_, &cookie)) return;
    const auto* raw = static_cast<const XIRawEvent*>(cookie.data);
    if (Watched* modifier = watched(static_cast<std::uint8_t>(raw->detail))) {
        // Own events and another's on one key come in either order; only their number
        // tells: one more than this connection sent is another's.
        int& own = cookie.evtype == XI_RawKeyPress ? modifier->own_presses : modifier->own_releases;
        if (own > 0) {
            --own;
        } else {
            modifier->touched = true;
        }
    }
    XFreeEventData(display_, &cookie);
}

void HeldModifiers::take_events() {
    if (!watching_) return;
    while (XPending(display_) > 0) {
        XEvent event{};
        XNextEvent(display_, &event);
        take(event);
    }
}

void HeldModifiers::take_queued(unsigned long serial) {
    // The count is fixed before the loop and covers only events already in the queue, so
    // XNextEvent never blocks here.
    for (int left = XEventsQueued(display_, QueuedAlready); left > 0; --left) {
        XEvent event{};
        XNextEvent(display_, &event);
        // An event names the last request of this connection the server had taken.
        if (event.xany.serial >= serial) take(event);
    }
}

void HeldModifiers::let_go() {
    if (!watching_) return;
    take_events();
    // Has to be read before XQueryKeymap, whose own request gets this number. If it is 120, a
    // queued event with serial 119 is dropped as already part of the key state, and one with 120
    // is taken as newer.
    const unsigned long snapshot = NextRequest(display_);
    char down[32] = {};
    XQueryKeymap(display_, down);
    // What came before the snapshot is in it.
    take_queued(snapshot);
    for (Watched& modifier : modifiers_) {
        modifier.touched = false;
        modifier.let_go = is_down(down, modifier.keycode);
        if (!modifier.let_go) continue;
        sending(modifier.keycode, false);
        XTestFakeKeyEvent(display_, modifier.keycode, False, CurrentTime);
    }
    // The round trip brings in the raw events of these releases, so take_events() can count them
    // off.
    XSync(display_, False);
    take_events();
}

void HeldModifiers::press_again() {
    if (!watching_) return;
    XGrabServer(display_);
    char down[32] = {};
    // Every event the server made before the grab is on its way before this answer.
    XQueryKeymap(display_, down);
    // Serial 0 lets every queued event through, so `touched` is up to date before the loop
    // decides.
    take_queued(0);
    for (Watched& modifier : modifiers_) {
        if (!modifier.let_go) continue;
        // Cleared even when the key is then skipped, so a second call presses nothing.
        modifier.let_go = false;
        if (modifier.touched || is_down(down, modifier.keycode)) continue;
        sending(modifier.keycode, true);
        XTestFakeKeyEvent(display_, modifier.keycode, True, CurrentTime);
    }
    XUngrabServer(display_);
    XSync(display_, False);
    take_events();
}

}  // namespace dovrenik
