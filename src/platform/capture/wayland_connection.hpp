#pragma once
// One connection to a Wayland compositor for one capture call, with the globals the
// capture needs: the outputs with their modes, transforms and places in the desktop's
// layout (xdg-output), shared memory and the wlroots screen copy. Every wait on the
// compositor ends by a deadline, and sooner once a stop flag is set, with an error that
// has a display text: a compositor that stops answering never holds a caller for good.

#include <wayland-client.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/result.hpp"
#include "engine/image/screen_capture.hpp"

struct zwlr_screencopy_manager_v1;
struct zxdg_output_manager_v1;
struct zxdg_output_v1;

namespace dovrenik::capture {

// How long one capture call may wait on the compositor in all.
inline constexpr std::chrono::seconds compositor_deadline{5};

struct WaylandOutput {
    std::uint32_t global_name = 0;
    wl_output* proxy = nullptr;
    zxdg_output_v1* layout = nullptr;
    std::int32_t mode_width = 0, mode_height = 0;
    std::int32_t transform = WL_OUTPUT_TRANSFORM_NORMAL;
    std::int32_t scale = 1;
    std::int32_t geometry_x = 0, geometry_y = 0;
    bool has_geometry = false;
    bool has_mode = false;
    // From xdg-output, in desktop units.
    std::optional<std::int32_t> layout_x, layout_y, layout_width, layout_height;

    // Position and size on the desktop, and the pixel size of the upright picture.
    MonitorInfo monitor() const;
};

// Whether a compositor takes connections at `socket_name` (as for WaylandConnection::open),
// or has a queue of them too full to take one now. No Wayland request is sent.
bool compositor_listens(const std::string& socket_name);

class WaylandConnection {
  public:
    using Clock = std::chrono::steady_clock;

    // `stop` may be null; it must outlive the connection.
    WaylandConnection(Clock::time_point deadline, const std::atomic<bool>* stop);
    ~WaylandConnection();
    WaylandConnection(const WaylandConnection&) = delete;
    WaylandConnection& operator=(const WaylandConnection&) = delete;

    // Connects (`socket_name` as for wl_display_connect: empty means $WAYLAND_DISPLAY,
    // then "wayland-0") and learns the globals and every output's state.
    Status open(const std::string& socket_name);

    const std::vector<std::unique_ptr<WaylandOutput>>& outputs() const { return outputs_; }
    std::vector<MonitorInfo> monitors() const;
    const WaylandOutput* output_named(std::uint64_t global_name) const;

    wl_shm* shm() const { return shm_; }
    zwlr_screencopy_manager_v1* screencopy() const { return screencopy_; }

    // Reads and handles the compositor's events once some arrive: an error when the
    // deadline passes, the stop flag is set or the connection breaks first.
    Status dispatch_once();
    // Waits until the compositor has handled every request sent so far.
    Status round_trip();

  private:
    static void on_global(void* data, wl_registry* registry, std::uint32_t name,
                          const char* interface, std::uint32_t version);
    static void on_global_remove(void*, wl_registry*, std::uint32_t) {}

    Clock::time_point deadline_;
    const std::atomic<bool>* stop_;
    wl_display* display_ = nullptr;
    wl_registry* registry_ = nullptr;
    wl_shm* shm_ = nullptr;
    zwlr_screencopy_manager_v1* screencopy_ = nullptr;
    zxdg_output_manager_v1* layout_manager_ = nullptr;
    std::vector<std::unique_ptr<WaylandOutput>> outputs_;
};

}  // namespace dovrenik::capture
