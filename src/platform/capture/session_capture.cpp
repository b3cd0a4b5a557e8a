/*
 * Picks the way to capture the screen from three environment variables and builds the matching
 * layer. choose_backend makes the decision from plain strings alone, and open_session_capture
 * turns it into an object. When both a Wayland socket and an X display are named, the decision
 * stays open: CompositorElseX11 holds both layers and asks its probe again at each call. With
 * nothing usable, the caller still receives a layer, one whose calls report the error.
 */
#include "platform/capture/session_capture.hpp"

#include <cstdlib>

#include "platform/capture/portal_screenshot.hpp"
#include "platform/capture/wayland_capture.hpp"
#include "platform/capture/wayland_connection.hpp"
#include "platform/capture/x11_capture.hpp"

namespace dovrenik::capture {
namespace {

// An unset variable and an empty one read the same, so choose_backend treats both as absent.
std::string variable(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// Stands in for a missing display so that callers need no null check; the failure shows up at the
// first call.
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

// The layer each call goes to is chosen at the call: a compositor that comes or goes
// between two calls is seen at the next.
class CompositorElseX11 final : public CaptureLayer {
  public:
    // Owns both layers. The probe runs on every capture or listing, so its cost is added to each
    // of them.
    CompositorElseX11(std::unique_ptr<CaptureLayer> compositor, std::unique_ptr<CaptureLayer> x11,
                      std::function<bool()> compositor_listens)
        : compositor_(std::move(compositor)),
          x11_(std::move(x11)),
          compositor_listens_(std::move(compositor_listens)) {}

    Result<std::vector<MonitorInfo>> list_monitors() override { return layer().list_monitors(); }
    Result<RgbaImage> capture_monitor(const MonitorInfo& monitor,
                                      const MonitorArea& area) override {
        return layer().capture_monitor(monitor, area);
    }
    // Forwarded like the calls above, so that the chosen layer's own override runs. Without this
    // the base class's version would run on the wrapper instead.
    Status capture_monitor_grey(const MonitorInfo& monitor, const MonitorArea& area,
                                GreyImage& out) override {
        return layer().capture_monitor_grey(monitor, area, out);
    }
    Status read_monitor_rows(const MonitorInfo& monitor, const MonitorArea& area,
                             const std::function<void(const PixelRows&)>& use) override {
        return layer().read_monitor_rows(monitor, area, use);
    }
    // Over the views of both layers that look at `stop`.
    std::unique_ptr<CaptureLayer> stopped_by(const std::atomic<bool>& stop) override {
        // The new view shares nothing with this object but a copy of the probe, so either can be
        // destroyed first. `stop` itself has to outlive the view where a layer keeps its address.
        return std::make_unique<CompositorElseX11>(compositor_->stopped_by(stop),
                                                   x11_->stopped_by(stop), compositor_listens_);
    }

  private:
    // Called once per operation, so a single operation never mixes the two layers, though two
    // successive ones may differ.
    CaptureLayer& layer() { return compositor_listens_() ? *compositor_ : *x11_; }

    std::unique_ptr<CaptureLayer> compositor_;
    std::unique_ptr<CaptureLayer> x11_;
    std::function<bool()> compositor_listens_;
};

}  // namespace

std::unique_ptr<CaptureLayer> make_compositor_else_x11(std::unique_ptr<CaptureLayer> compositor,
                                                       std::unique_ptr<CaptureLayer> x11,
                                                       std::function<bool()> compositor_listens) {
    return std::make_unique<CompositorElseX11>(std::move(compositor), std::move(x11),
                                               std::move(compositor_listens));
}

SessionEnvironment SessionEnvironment::from_process() {
    return SessionEnvironment{variable("WAYLAND_DISPLAY"), variable("DISPLAY"),
                              variable("XDG_SESSION_TYPE")};
}

// The order of the tests matters. WAYLAND_DISPLAY=wayland-0 with DISPLAY=:0 gives WaylandElseX11;
// DISPLAY=:0 alone gives X11, but together with the session type "wayland" it gives Portal.
CaptureBackend choose_backend(const SessionEnvironment& environment) {
    if (!environment.wayland_display.empty()) {
        return environment.x11_display.empty() ? CaptureBackend::Wayland
                                               : CaptureBackend::WaylandElseX11;
    }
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
        case CaptureBackend::WaylandElseX11:
            // The probe captures its own copy of the socket name, because the layer outlives this
            // call and `environment` may not.
            return make_compositor_else_x11(
                make_wayland_capture(environment.wayland_display),
                make_x11_capture(environment.x11_display),
                [socket = environment.wayland_display] { return compositor_listens(socket); });
        case CaptureBackend::X11:
            return make_x11_capture(environment.x11_display);
        case CaptureBackend::Portal:
            return make_portal_capture();
        // Leaves the switch for the layer below that fails every call.
        case CaptureBackend::None:
            break;
    }
    return std::make_unique<NoDisplay>();
}

}  // namespace dovrenik::capture
