#pragma once
// Decoding what the RECORD extension hands over: core device events in their wire form,
// and the synthetic-input requests of XTEST clients. Pure functions over the bytes.

#include <cstdint>
#include <optional>
#include <span>

#include "engine/input/input_event.hpp"
#include "platform/x11/injector_registry.hpp"

namespace dovrenik::x11_wire {

inline constexpr std::uint8_t key_press = 2;
inline constexpr std::uint8_t key_release = 3;
inline constexpr std::uint8_t button_press = 4;
inline constexpr std::uint8_t button_release = 5;
inline constexpr std::uint8_t motion_notify = 6;
// The minor opcode of XTEST's FakeInput request.
inline constexpr std::uint8_t xtest_fake_input = 2;
// The core NoOperation request: this application's injectors send it as their mark.
inline constexpr std::uint8_t no_operation = 127;

struct DeviceEvent {
    InputEvent event;
    ServerTime time = 0;  // the server's stamp, carried by the event on the wire
};

// The event of one recorded device event; none for other event types and for the
// releases of wheel buttons 4 to 7, whose presses already stand for the whole step.
// `swapped`: the data's byte order is the opposite of this machine's.
std::optional<DeviceEvent> decode_device_event(std::span<const std::uint8_t> bytes, bool swapped);

struct FakeInputRequest {
    std::uint8_t event_type = 0;  // key_press .. motion_notify
    std::uint8_t detail = 0;      // keycode or button
};

// The synthetic event a recorded request asks for, when it is XTEST's FakeInput.
std::optional<FakeInputRequest> decode_fake_input_request(std::span<const std::uint8_t> bytes,
                                                          std::uint8_t xtest_major_opcode);

// Tells the listener which device events this application synthesised. The server
// handles a FakeInput request at once, so the key press it causes is the next key press
// recorded after the request; only key presses need telling apart (they fire hot keys).
class InjectionMatcher {
  public:
    void on_fake_input_request(const FakeInputRequest& request, bool from_this_application) {
        expected_key_press_.reset();
        if (from_this_application && request.event_type == key_press) {
            expected_key_press_ = request.detail;
        }
    }

    InputSource on_device_event(std::uint8_t event_type, std::uint8_t detail) {
        // Only a key press settles the expectation: the server may report other device
        // events (a pointer event, a release) between an injector's request and the press
        // it causes, notably for the first input of a newly connected injector.
        if (event_type != key_press) return InputSource::Desktop;
        const bool ours = expected_key_press_ && detail == *expected_key_press_;
        expected_key_press_.reset();
        return ours ? InputSource::Application : InputSource::Desktop;
    }

  private:
    std::optional<std::uint8_t> expected_key_press_;
};

// What the listener makes of the recorded stream, one record at a time in the server's
// order: the device events with who made them, and the bookkeeping of this application's
// injecting clients in `injectors` (none: every event is the desktop's).
class RecordedStream {
  public:
    RecordedStream(InjectorRegistry* injectors, std::uint8_t xtest_major_opcode)
        : injectors_(injectors), xtest_major_opcode_(xtest_major_opcode) {}

    // A recorded request of the client with resource-ID base `id_base`.
    void on_request(std::uint64_t id_base, std::span<const std::uint8_t> bytes);
    struct Input {
        DeviceEvent device;
        InputSource source = InputSource::Desktop;
    };
    // A recorded device event, when it is one the listener reports.
    std::optional<Input> on_device_event(std::span<const std::uint8_t> bytes, bool swapped);
    // The client with this base is gone from the server.
    void on_client_died(std::uint64_t id_base);

  private:
    InjectorRegistry* injectors_;
    std::uint8_t xtest_major_opcode_;
    InjectionMatcher matcher_;
};

}  // namespace dovrenik::x11_wire
