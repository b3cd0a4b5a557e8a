#pragma once
// Small owners over xcb: a reply freed with its scope, and a connection with its screen's
// root window. Over xcb an X error comes back as a value with the reply that failed, so a
// window that went away meanwhile is an answer rather than the end of the process.

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <string_view>

namespace dovrenik {

struct XcbFree {
    void operator()(void* reply) const { std::free(reply); }
};
template <typename Reply>
using XcbReply = std::unique_ptr<Reply, XcbFree>;

class XcbConnection {
  public:
    // None when the default display ($DISPLAY) cannot be reached.
    static std::unique_ptr<XcbConnection> open();
    ~XcbConnection();
    XcbConnection(const XcbConnection&) = delete;
    XcbConnection& operator=(const XcbConnection&) = delete;

    xcb_connection_t* get() const { return connection_; }
    xcb_window_t root() const { return root_; }
    bool broken() const { return xcb_connection_has_error(connection_) != 0; }

  private:
    XcbConnection(xcb_connection_t* connection, xcb_window_t root)
        : connection_(connection), root_(root) {}
    xcb_connection_t* connection_;
    xcb_window_t root_;
};

// The atom of `name`; none when the server does not answer.
xcb_atom_t intern_atom(xcb_connection_t* connection, std::string_view name);

}  // namespace dovrenik
