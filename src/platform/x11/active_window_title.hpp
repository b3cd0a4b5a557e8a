#pragma once
// The title of the active window, learnt from the X server's property events instead of
// asked anew each time: the root window's _NET_ACTIVE_WINDOW names the window, and its
// _NET_WM_NAME (WM_NAME when that is missing or empty) is the title, the text that
// `xdotool getactivewindow getwindowname` prints. Between changes a read costs one look
// at the connection for events, and a caller can sleep until one comes.

#include <xcb/xcb.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace dovrenik {

class ActiveWindowTitle {
  public:
    ActiveWindowTitle();  // connects at the first read
    ~ActiveWindowTitle();
    ActiveWindowTitle(const ActiveWindowTitle&) = delete;
    ActiveWindowTitle& operator=(const ActiveWindowTitle&) = delete;

    // Valid UTF-8 (invalid sequences replaced), white space at both ends removed; empty
    // when there is no display, no active window or no title. One thread at a time; a
    // lost connection is made again at the next read.
    std::string read();
    // Blocks until the title in front differs from the last one read (true), or `longest`
    // passes first (false); for ever without `longest`. True at once when there is no
    // display to watch, or the connection broke: the next read tells.
    bool wait_for_change(std::optional<std::chrono::milliseconds> longest);

  private:
    struct ConnectionDeleter {
        void operator()(xcb_connection_t* connection) const;
    };
    bool connect();
    void take_events();
    void follow_active_window();
    void read_title();

    std::unique_ptr<xcb_connection_t, ConnectionDeleter> connection_;
    xcb_window_t root_ = 0;
    xcb_atom_t active_window_atom_ = 0, name_atom_ = 0;
    xcb_window_t active_ = 0;  // the window whose name events come to us
    bool active_changed_ = true, title_changed_ = true;
    std::string title_;
};

}  // namespace dovrenik
