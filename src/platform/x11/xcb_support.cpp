/*
 * Opens an xcb connection together with the root of its default screen, and resolves atom names by
 * a blocking round trip.
 */
#include "platform/x11/xcb_support.hpp"

namespace dovrenik {

std::unique_ptr<XcbConnection> XcbConnection::open() {
    int screen_number = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &screen_number);
    // xcb_connect() returns an object even on failure, and that object still has to be
    // disconnected.
    if (xcb_connection_has_error(connection) != 0) {
        xcb_disconnect(connection);
        return nullptr;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    // Screens are reached in sequence: for screen 1 the iterator steps once. Running out of
    // screens leaves rem at 0.
    for (int index = 0; index < screen_number && screens.rem > 0; ++index) {
        xcb_screen_next(&screens);
    }
    if (screens.rem == 0) {
        xcb_disconnect(connection);
        return nullptr;
    }
    return std::unique_ptr<XcbConnection>(new XcbConnection(connection, screens.data->root));
}

XcbConnection::~XcbConnection() { xcb_disconnect(connection_); }

xcb_atom_t intern_atom(xcb_connection_t* connection, std::string_view name) {
    XcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        connection,
        xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.data()),
        nullptr));
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

}  // namespace dovrenik
