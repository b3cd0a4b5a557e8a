/*
 * Finds the focused client window that can answer _NET_WM_PING and waits until a set of windows
 * has worked through the events sent to them. Each ping carries a fresh serial, and caught_up()
 * pairs the answers arriving at the root window with the serials still outstanding. The
 * constructor must have asked for the root's substructure events before a ping goes out, or its
 * answer would not reach this connection. Replies, errors and events share that one connection, so
 * caught_up() drains the event queue itself and discards what is not an answer.
 */
#include "platform/x11/window_pings.hpp"

#include <poll.h>

#include <algorithm>
#include <cstring>
#include <map>

namespace dovrenik {
namespace {

using Clock = std::chrono::steady_clock;

constexpr auto look_interval = std::chrono::milliseconds(50);
// No desktop nests a client's window this deep under its frames.
constexpr int deepest_ancestry = 64;

}  // namespace

WindowPings::WindowPings(XcbConnection& connection)
    : connection_(connection),
      wm_protocols_(intern_atom(connection.get(), "WM_PROTOCOLS")),
      wm_ping_(intern_atom(connection.get(), "_NET_WM_PING")) {
    // The answers come to the root window, sent to those who take its substructure events.
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    // The server keeps one mask per client and window and replaces it as a whole: a later
    // selection on the root over this connection must include this bit, or the answers stop.
    xcb_change_window_attributes(connection.get(), connection.root(), XCB_CW_EVENT_MASK, &mask);
}

bool WindowPings::answers_pings(xcb_window_t window) {
    xcb_connection_t* connection = connection_.get();
    XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, wm_protocols_, XCB_ATOM_ATOM, 0, 64),
        nullptr));
    // A window without the property gives a reply of format 0; with 32 the value can be read as an
    // array of atoms.
    if (!reply || reply->format != 32) return false;
    const auto* protocols = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
    // The length is in bytes, so 12 bytes make 3 atoms; the request above asks for at most 64.
    const int count = xcb_get_property_value_length(reply.get()) / 4;
    return std::find(protocols, protocols + count, wm_ping_) != protocols + count;
}

xcb_window_t WindowPings::focused_window_that_answers() {
    if (wm_ping_ == XCB_ATOM_NONE) return 0;
    xcb_connection_t* connection = connection_.get();
    XcbReply<xcb_get_input_focus_reply_t> focus(
        xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    if (!focus) return 0;
    xcb_window_t window = focus->focus;
    for (int depth = 0; depth < deepest_ancestry; ++depth) {
        // None and PointerRoot are special focus values rather than windows, so the climb ends
        // before querying them.
        if (window == XCB_NONE || window == XCB_INPUT_FOCUS_POINTER_ROOT ||
            window == connection_.root()) {
            return 0;
        }
        if (answers_pings(window)) return window;
        XcbReply<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr));
        if (!tree) return 0;  // gone meanwhile
        window = tree->parent;
    }
    return 0;
}

bool WindowPings::focus_is_none() {
    xcb_connection_t* connection = connection_.get();
    XcbReply<xcb_get_input_focus_reply_t> focus(
        xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    return focus && focus->focus == XCB_NONE;
}

bool WindowPings::exists(xcb_window_t window) {
    xcb_connection_t* connection = connection_.get();
    XcbReply<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(
        connection, xcb_get_window_attributes(connection, window), nullptr));
    return attributes != nullptr;
}

bool WindowPings::send_ping(xcb_window_t window, std::uint32_t serial) {
    xcb_client_message_event_t ping{};
    ping.response_type = XCB_CLIENT_MESSAGE;
    ping.format = 32;
    ping.window = window;
    ping.type = wm_protocols_;
    ping.data.data32[0] = wm_ping_;
    // The serial takes the place of the protocol's timestamp; a client sends the data back
    // unchanged, which lets caught_up() find the ping again.
    ping.data.data32[1] = serial;
    ping.data.data32[2] = window;
    char event[32] = {};
    static_assert(sizeof ping == sizeof event);
    std::memcpy(event, &ping, sizeof event);
    xcb_connection_t* connection = connection_.get();
    XcbReply<xcb_generic_error_t> error(xcb_request_check(
        connection, xcb_send_event_checked(connection, 0, window, XCB_EVENT_MASK_NO_EVENT, event)));
    return !error;
}

WindowPings::Outcome WindowPings::caught_up(const std::vector<xcb_window_t>& windows,
                                            std::chrono::milliseconds bound,
                                            const std::function<bool()>& interrupted) {
    std::map<std::uint32_t, xcb_window_t> waiting;  // by the serial of its ping
    for (xcb_window_t window : windows) {
        // serial_ runs on from call to call, so a late answer to an earlier call's ping finds no
        // entry here. A window listed twice gets two pings, each waited for.
        const std::uint32_t serial = ++serial_;
        if (send_ping(window, serial)) waiting.emplace(serial, window);
    }
    const auto deadline = Clock::now() + bound;
    xcb_connection_t* connection = connection_.get();
    while (!waiting.empty()) {
        // Events a reply wait has already queued never make the socket readable again.
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
            // The top bit marks events made by SendEvent, as the answers are: 161 & 0x7f gives 33,
            // the client message type.
            if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
                const auto* answer = reinterpret_cast<const xcb_client_message_event_t*>(event);
                auto pinged = waiting.find(answer->data.data32[1]);
                if (answer->type == wm_protocols_ && answer->format == 32 &&
                    answer->data.data32[0] == wm_ping_ && pinged != waiting.end() &&
                    answer->data.data32[2] == pinged->second) {
                    waiting.erase(pinged);
                }
            }
            std::free(event);
        }
        // A window that goes while its ping is on the way never answers.
        std::erase_if(waiting, [this](const auto& pinged) { return !exists(pinged.second); });
        if (waiting.empty()) break;
        if (interrupted && interrupted()) return Outcome::Interrupted;
        // Rounded up, so that 0.4 ms left becomes a 1 ms wait rather than an early Silent; with
        // 120 ms left the poll below takes at most 50.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0 || connection_.broken()) return Outcome::Silent;
        pollfd readable{xcb_get_file_descriptor(connection), POLLIN, 0};
        ::poll(&readable, 1, static_cast<int>(std::min(left, look_interval).count()));
    }
    return Outcome::CaughtUp;
}

}  // namespace dovrenik
