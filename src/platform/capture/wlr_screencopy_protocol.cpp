/*
 * Describes the two screen-copy interfaces to libwayland-client as constant tables. The library
 * finds a request or event by its place in an array, so the order here must match the opcodes and
 * the members of FrameListener in the header.
 */
#include "platform/capture/wlr_screencopy_protocol.hpp"

namespace dovrenik::capture::screencopy {
namespace {

// One entry per argument of each message: the interface of object and new_id arguments,
// null for the others.
const wl_interface* const no_types[] = {nullptr, nullptr, nullptr, nullptr};
// Follows the signature nio: the new frame, an integer with no interface, then the output.
const wl_interface* const capture_output_types[] = {&frame_interface, nullptr,
                                                    &wl_output_interface};
const wl_interface* const capture_output_region_types[] = {
    &frame_interface, nullptr, &wl_output_interface, nullptr, nullptr, nullptr, nullptr};
const wl_interface* const buffer_types[] = {&wl_buffer_interface};

const wl_message manager_requests[] = {
    {"capture_output", "nio", const_cast<const wl_interface**>(capture_output_types)},
    {"capture_output_region", "nioiiii",
     const_cast<const wl_interface**>(capture_output_region_types)},
    {"destroy", "", const_cast<const wl_interface**>(no_types)},
};

// A leading digit in a signature is the version that brought the message, as 2 for
// copy_with_damage.
const wl_message frame_requests[] = {
    {"copy", "o", const_cast<const wl_interface**>(buffer_types)},
    {"destroy", "", const_cast<const wl_interface**>(no_types)},
    {"copy_with_damage", "2o", const_cast<const wl_interface**>(buffer_types)},
};

const wl_message frame_events[] = {
    {"buffer", "uuuu", const_cast<const wl_interface**>(no_types)},
    {"flags", "u", const_cast<const wl_interface**>(no_types)},
    {"ready", "uuu", const_cast<const wl_interface**>(no_types)},
    {"failed", "", const_cast<const wl_interface**>(no_types)},
    {"damage", "2uuuu", const_cast<const wl_interface**>(no_types)},
    {"linux_dmabuf", "3uuu", const_cast<const wl_interface**>(no_types)},
    {"buffer_done", "3", const_cast<const wl_interface**>(no_types)},
};

}  // namespace

// The numbers are the version, the count of requests and the count of events; the counts must
// follow the arrays when those change.
const wl_interface manager_interface = {
    "zwlr_screencopy_manager_v1", 3, 3, manager_requests, 0, nullptr};
const wl_interface frame_interface = {
    "zwlr_screencopy_frame_v1", 3, 3, frame_requests, 7, frame_events};

}  // namespace dovrenik::capture::screencopy
