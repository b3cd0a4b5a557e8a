#pragma once
// Bringing a window to the front, also when it is asked from outside any user input.

#include <gtk/gtk.h>

namespace dovrenik {

// Window managers that prevent focus stealing raise a window only for a request newer
// than the user's last input; on X11 the request carries the X server's time now.
void present_window(GtkWindow* window);

}  // namespace dovrenik
