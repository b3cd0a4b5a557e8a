/*
 * Asks GTK to present a window, with a fresh server time on X11; an unrealized window has no
 * GdkWindow and takes the plain call.
 */
#include "platform/gui/window_present.hpp"

#include <gdk/gdkx.h>

namespace dovrenik {

void present_window(GtkWindow* window) {
    GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window));
    if (surface != nullptr && GDK_IS_X11_WINDOW(surface)) {
        gtk_window_present_with_time(window, gdk_x11_get_server_time(surface));
        return;
    }
    gtk_window_present(window);
}

}  // namespace dovrenik
