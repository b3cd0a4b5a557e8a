#pragma once
// The capture layer of the desktop session this process runs in, chosen from its
// environment: a Wayland compositor (WAYLAND_DISPLAY) before an X server (DISPLAY), since
// under Wayland an X client would only see other X clients; the desktop portal for a
// Wayland session (XDG_SESSION_TYPE=wayland) that names no socket.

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

enum class CaptureBackend { X11, Wayland, Portal, None };

CaptureBackend choose_backend(const SessionEnvironment& environment);

// A layer for the session; with no display at all every call fails with
// "画面キャプチャに使えるディスプレイがありません".
std::unique_ptr<CaptureLayer> open_session_capture(
    const SessionEnvironment& environment = SessionEnvironment::from_process());

}  // namespace dovrenik::capture
