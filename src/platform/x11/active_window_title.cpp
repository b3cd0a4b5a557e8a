#include "platform/x11/active_window_title.hpp"

#include <poll.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "common/text.hpp"

namespace dovrenik {
namespace {

template <typename Reply>
struct ReplyPtr {
    explicit ReplyPtr(Reply* reply) : value(reply) {}
    ~ReplyPtr() { std::free(value); }
    ReplyPtr(const ReplyPtr&) = delete;
    ReplyPtr& operator=(const ReplyPtr&) = delete;
    Reply* value;
};

xcb_atom_t intern(xcb_connection_t* connection, std::string_view name) {
    ReplyPtr reply(xcb_intern_atom_reply(
        connection,
        xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.data()),
        nullptr));
    return reply.value != nullptr ? reply.value->atom : xcb_atom_t{XCB_ATOM_NONE};
}

// The property's bytes as they are stored, whatever their type; empty when it is missing
// or the window is gone.
std::string property_bytes(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t atom) {
    // Up to 1 MiB of title, in 32-bit units.
    constexpr std::uint32_t kLongestValue = 256 * 1024;
    ReplyPtr reply(xcb_get_property_reply(
        connection,
        xcb_get_property(connection, 0, window, atom, XCB_GET_PROPERTY_TYPE_ANY, 0, kLongestValue),
        nullptr));
    if (reply.value == nullptr || reply.value->format != 8) return {};
    const int length = xcb_get_property_value_length(reply.value);
    if (length <= 0) return {};
    return std::string(static_cast<const char*>(xcb_get_property_value(reply.value)),
                       static_cast<std::size_t>(length));
}

}  // namespace

void ActiveWindowTitle::ConnectionDeleter::operator()(xcb_connection_t* connection) const {
    xcb_disconnect(connection);
}

ActiveWindowTitle::ActiveWindowTitle() = default;
ActiveWindowTitle::~ActiveWindowTitle() = default;

bool ActiveWindowTitle::connect() {
    if (connection_ && !xcb_connection_has_error(connection_.get())) return true;
    int screen_number = 0;
    connection_.reset(xcb_connect(nullptr, &screen_number));
    if (xcb_connection_has_error(connection_.get())) {
        connection_.reset();
        return false;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection_.get()));
    for (int index = 0; index < screen_number && screens.rem > 0; ++index)
        xcb_screen_next(&screens);
    if (screens.rem == 0) {
        connection_.reset();
        return false;
    }
    root_ = screens.data->root;
    active_window_atom_ = intern(connection_.get(), "_NET_ACTIVE_WINDOW");
    name_atom_ = intern(connection_.get(), "_NET_WM_NAME");
    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(connection_.get(), root_, XCB_CW_EVENT_MASK, &mask);
    active_ = 0;
    active_changed_ = title_changed_ = true;
    return true;
}

void ActiveWindowTitle::take_events() {
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_.get())) {
        // Errors (a window that went away before its mask was set) come here too.
        if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
            const auto* change = reinterpret_cast<const xcb_property_notify_event_t*>(event);
            if (change->window == root_ && change->atom == active_window_atom_) {
                active_changed_ = true;
            } else if (change->window == active_ &&
                       (change->atom == name_atom_ || change->atom == XCB_ATOM_WM_NAME)) {
                title_changed_ = true;
            }
        }
        std::free(event);
    }
}

void ActiveWindowTitle::follow_active_window() {
    active_changed_ = false;
    xcb_window_t active = 0;
    ReplyPtr reply(xcb_get_property_reply(
        connection_.get(),
        xcb_get_property(connection_.get(), 0, root_, active_window_atom_, XCB_ATOM_WINDOW, 0, 1),
        nullptr));
    if (reply.value != nullptr && reply.value->format == 32 &&
        xcb_get_property_value_length(reply.value) >= 4) {
        std::memcpy(&active, xcb_get_property_value(reply.value), sizeof active);
    }
    if (active == active_) return;
    // Other clients' masks on these windows are their own; this changes only ours.
    if (active_ != 0) {
        const std::uint32_t none = XCB_EVENT_MASK_NO_EVENT;
        xcb_change_window_attributes(connection_.get(), active_, XCB_CW_EVENT_MASK, &none);
    }
    active_ = active;
    if (active_ != 0) {
        // Before the name is read, so that a change made after the read is not missed.
        const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(connection_.get(), active_, XCB_CW_EVENT_MASK, &mask);
    }
    title_changed_ = true;
}

void ActiveWindowTitle::read_title() {
    title_changed_ = false;
    if (active_ == 0) {
        title_.clear();
        return;
    }
    std::string name = property_bytes(connection_.get(), active_, name_atom_);
    if (name.empty()) name = property_bytes(connection_.get(), active_, XCB_ATOM_WM_NAME);
    title_ = std::string(text::trim_white_space(text::to_valid_utf8(name)));
}

std::string ActiveWindowTitle::read() {
    if (!connect()) return {};
    take_events();
    if (active_changed_) follow_active_window();
    if (title_changed_) read_title();
    xcb_flush(connection_.get());
    // The connection broke while reading: what was read cannot be trusted.
    if (xcb_connection_has_error(connection_.get())) {
        connection_.reset();
        return {};
    }
    return title_;
}

bool ActiveWindowTitle::wait_for_change(std::optional<std::chrono::milliseconds> longest) {
    using Clock = std::chrono::steady_clock;
    if (!connect()) return true;
    const auto until = longest ? Clock::now() + *longest : Clock::time_point::max();
    pollfd watched{xcb_get_file_descriptor(connection_.get()), POLLIN, 0};
    while (true) {
        // Events a reply wait has already queued never make the socket readable again.
        take_events();
        if (active_changed_) follow_active_window();
        // Only a title other than the last one read counts: a desktop that sets the same
        // active window again, or a window that rewrites its name unchanged, wakes nobody.
        if (title_changed_) {
            const std::string before = title_;
            read_title();
            if (title_ != before) return true;
        }
        xcb_flush(connection_.get());
        if (xcb_connection_has_error(connection_.get())) return true;
        int timeout = -1;
        if (longest) {
            const auto left =
                std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()).count();
            if (left <= 0) return false;
            timeout = static_cast<int>(left);
        }
        // Other properties of the window (its user time, at every key) wake this too.
        if (::poll(&watched, 1, timeout) < 0 && errno != EINTR) return true;
    }
}

}  // namespace dovrenik
