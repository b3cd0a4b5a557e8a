#include "platform/capture/session_capture.hpp"

#include <cstdlib>

#include "platform/capture/portal_screenshot.hpp"
#include "platform/capture/wayland_capture.hpp"
#include "platform/capture/x11_capture.hpp"

namespace dovrenik::capture {
namespace {

std::string variable(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

class NoDisplay final : public CaptureLayer {
  public:
    Result<std::vector<MonitorInfo>> list_monitors() override { return unavailable(); }
    Result<RgbaImage> capture_monitor(const MonitorInfo&, const MonitorArea&) override {
        return unavailable();
    }

  private:
    static Error unavailable() {
        return make_error("画面キャプチャに使えるディスプレイがありません");
    }
};

}  // namespace

SessionEnvironment SessionEnvironment::from_process() {
    return SessionEnvironment{variable("WAYLAND_DISPLAY"), variable("DISPLAY"),
                              variable("XDG_SESSION_TYPE")};
}

CaptureBackend choose_backend(const SessionEnvironment& environment) {
    if (!environment.wayland_display.empty()) return CaptureBackend::Wayland;
    // A Wayland session that does not name its socket: an X server there (XWayland) would
    // show only X clients, so the portal is asked instead.
    if (environment.session_type == "wayland") return CaptureBackend::Portal;
    if (!environment.x11_display.empty()) return CaptureBackend::X11;
    return CaptureBackend::None;
}

std::unique_ptr<CaptureLayer> open_session_capture(const SessionEnvironment& environment) {
    switch (choose_backend(environment)) {
        case CaptureBackend::Wayland:
            return make_wayland_capture(environment.wayland_display);
        case CaptureBackend::X11:
            return make_x11_capture(environment.x11_display);
        case CaptureBackend::Portal:
            return make_portal_capture();
        case CaptureBackend::None:
            break;
    }
    return std::make_unique<NoDisplay>();
}

}  // namespace dovrenik::capture
