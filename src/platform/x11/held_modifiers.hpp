#pragma once
// The modifiers someone else holds while a text is typed (the user at the keyboard, another
// program, the run's own KEY_DOWN): those held when the typing begins are let go of, so
// that they change none of its characters, and pressed again when it ends, unless someone
// else pressed or released that key meanwhile. A modifier pressed after the typing began
// is left alone. What the others do is read from the XI2 raw key events of the typing
// connection, which show every key event as the server takes it, a release of a key that
// is up already included; the connection's own events are counted off.

#include <cstdint>
#include <vector>

#include "platform/x11/x11_headers.hpp"

namespace dovrenik {

class HeldModifiers {
  public:
    // On the typing connection, watching `liftable`; without XI2 nothing is let go of.
    HeldModifiers(Display* display, const std::vector<std::uint8_t>& liftable);
    ~HeldModifiers();
    HeldModifiers(const HeldModifiers&) = delete;
    HeldModifiers& operator=(const HeldModifiers&) = delete;

    // When the typing begins (again, after a pause).
    void let_go();
    // When it ends (or holds for a pause): under a grab of the server, so that nobody's
    // key event comes between the last look and the press.
    void press_again();

    // Before this connection sends a key event, so that it is not taken for another's.
    void sending(std::uint8_t keycode, bool press);
    // What the server has sent so far.
    void take_events();

  private:
    struct Watched {
        std::uint8_t keycode = 0;
        int own_presses = 0;  // sent and not yet seen
        int own_releases = 0;
        bool let_go = false;
        bool touched = false;  // someone else pressed or released it since
    };
    Watched* watched(std::uint8_t keycode);
    void take(XEvent& event);
    // The events already read off the connection; those older than `serial` are history.
    void take_queued(unsigned long serial);

    Display* display_;
    int opcode_ = 0;
    bool watching_ = false;
    std::vector<Watched> modifiers_;
};

}  // namespace dovrenik
