#pragma once
// An owned Xlib connection. Every thread that talks to the X server opens its own.

#include <memory>

#include "platform/x11/x11_headers.hpp"

namespace dovrenik {

struct DisplayCloser {
    void operator()(Display* display) const {
        if (display != nullptr) XCloseDisplay(display);
    }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

// The default display ($DISPLAY); null when it cannot be opened.
inline DisplayPtr open_default_display() { return DisplayPtr(XOpenDisplay(nullptr)); }

}  // namespace dovrenik
