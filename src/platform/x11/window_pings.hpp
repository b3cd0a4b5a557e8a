#pragma once
// Whether the windows typed into have handled the key events sent to them so far. A
// client that lists _NET_WM_PING among its WM_PROTOCOLS answers a ping on the root window
// once it has handled every event before it; of any other client nothing can be known.

#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/x11/xcb_support.hpp"

namespace dovrenik {

class WindowPings {
  public:
    enum class Outcome {
        CaughtUp,     // every window answered, or is gone
        Silent,       // one did not answer within the time given
        Interrupted,  // the caller's `interrupted` said so first
    };

    // Over `connection`, whose root window's events it takes from now on.
    explicit WindowPings(XcbConnection& connection);

    // The client window that has the keyboard focus, searched from the focus upwards (a
    // window manager's frame sits between it and the root), if it answers pings; 0 when
    // it does not or no window has the focus.
    xcb_window_t focused_window_that_answers();
    // Whether no window has the keyboard's focus, so that key events go nowhere.
    bool focus_is_none();

    // Pings every window and waits for their answers for up to `bound`, asking
    // `interrupted` at least every 50 ms.
    Outcome caught_up(const std::vector<xcb_window_t>& windows, std::chrono::milliseconds bound,
                      const std::function<bool()>& interrupted);

  private:
    bool answers_pings(xcb_window_t window);
    bool exists(xcb_window_t window);
    // False when the window is gone.
    bool send_ping(xcb_window_t window, std::uint32_t serial);

    XcbConnection& connection_;
    xcb_atom_t wm_protocols_;
    xcb_atom_t wm_ping_;
    std::uint32_t serial_ = 0;
};

}  // namespace dovrenik
