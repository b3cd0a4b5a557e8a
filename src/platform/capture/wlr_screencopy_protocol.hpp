#pragma once
// Client side of the wlroots screen-copy protocol (zwlr_screencopy_manager_v1 and
// zwlr_screencopy_frame_v1, up to version 3), written from the protocol's documentation:
// the interface tables that libwayland-client marshals with, the request opcodes and the
// event listener. No system package ships a generated header for it.

#include <wayland-client.h>

#include <cstdint>

namespace dovrenik::capture::screencopy {

extern const wl_interface manager_interface;
extern const wl_interface frame_interface;

constexpr std::uint32_t kManagerMaximumVersion = 3;

// Request opcodes, in the protocol's order.
enum ManagerRequest : std::uint32_t {
    CaptureOutput = 0,
    CaptureOutputRegion = 1,
    DestroyManager = 2
};
enum FrameRequest : std::uint32_t { Copy = 0, DestroyFrame = 1, CopyWithDamage = 2 };

constexpr std::uint32_t kFlagYInvert = 1;

// Events, in the protocol's order; every member must be set.
struct FrameListener {
    void (*buffer)(void* data, wl_proxy* frame, std::uint32_t format, std::uint32_t width,
                   std::uint32_t height, std::uint32_t stride);
    void (*flags)(void* data, wl_proxy* frame, std::uint32_t flags);
    void (*ready)(void* data, wl_proxy* frame, std::uint32_t seconds_high,
                  std::uint32_t seconds_low, std::uint32_t nanoseconds);
    void (*failed)(void* data, wl_proxy* frame);
    void (*damage)(void* data, wl_proxy* frame, std::uint32_t x, std::uint32_t y,
                   std::uint32_t width, std::uint32_t height);
    void (*linux_dmabuf)(void* data, wl_proxy* frame, std::uint32_t format, std::uint32_t width,
                         std::uint32_t height);
    void (*buffer_done)(void* data, wl_proxy* frame);
};

}  // namespace dovrenik::capture::screencopy
