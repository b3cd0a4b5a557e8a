#pragma once
// While an XErrorTrap lives, an X error on its connection is kept for the caller to read
// instead of ending the process, which Xlib's own handler (and the toolkit's, for a
// connection that is not its own) does. Errors of every other connection go on to the
// handler that was there before. One trap at a time in the process.

#include "platform/x11/x11_headers.hpp"

namespace dovrenik {

class XErrorTrap {
  public:
    explicit XErrorTrap(Display* display);
    ~XErrorTrap();
    XErrorTrap(const XErrorTrap&) = delete;
    XErrorTrap& operator=(const XErrorTrap&) = delete;

    // The code of the first error since the trap was set or last asked (0: none), once
    // the server has answered everything sent before.
    int take_error();

  private:
    Display* display_;
};

}  // namespace dovrenik
