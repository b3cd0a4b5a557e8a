#pragma once
// The capture layer of the desktop session this process runs in, chosen from its
// environment: a Wayland compositor (WAYLAND_DISPLAY) before an X server (DISPLAY), since
// under Wayland an X client would only see other X clients; the desktop portal for a
// Wayland session (XDG_SESSION_TYPE=wayland) that names no socket. With both named, the X
// server serves each call that finds no compositor at the socket: a WAYLAND_DISPLAY left
// over in an X11 session does not make every capture fail.

#include <functional>
#include <memory>
#include <string>

#include "engine/image/screen_capture.hpp"

namespace dovrenik::capture {

struct SessionEnvironment {
    std::string wayland_display;
    std::string x11_display;
    std::string session_type;

    static SessionEnvironment from_process();
};

enum class CaptureBackend { X11, Wayland, WaylandElseX11, Portal, None };

CaptureBackend choose_backend(const SessionEnvironment& environment);

// Each call goes to `compositor` while `compositor_listens` says so, to `x11` otherwise.
std::unique_ptr<CaptureLayer> make_compositor_else_x11(std::unique_ptr<CaptureLayer> compositor,
                                                       std::unique_ptr<CaptureLayer> x11,
                                                       std::function<bool()> compositor_listens);

// A layer for the session; with no display at all every call fails with
// "画面キャプチャに使えるディスプレイがありません".
std::unique_ptr<CaptureLayer> open_session_capture(
    const SessionEnvironment& environment = SessionEnvironment::from_process());

}  // namespace dovrenik::capture
