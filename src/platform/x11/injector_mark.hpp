#pragma once
// How a connection of this application's that injects input makes itself known to the
// application's own input listener (see injector_registry.hpp): it is registered by its
// resource-ID base, and sends its mark, a request the listener records, before each key
// press, the input that could fire a hot key.

#include <cstdint>

#include "platform/x11/injector_registry.hpp"
#include "platform/x11/x11_headers.hpp"

namespace dovrenik {

// The connection's resource-ID base, as the RECORD extension names the client, added to
// `injectors`; 0 when there are none or no slot is free.
std::uint64_t register_injector(Display* display, InjectorRegistry* injectors);

// Before a key press: the listener counts the connection as this application's from here.
inline void mark_injector(Display* display) { XNoOp(display); }

}  // namespace dovrenik
