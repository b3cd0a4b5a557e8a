/*
 * Allocates one resource ID just to mask it down to the base all this connection's IDs share.
 */
#include "platform/x11/injector_mark.hpp"

namespace dovrenik {

std::uint64_t register_injector(Display* display, InjectorRegistry* injectors) {
    const auto id_base = static_cast<std::uint64_t>(XAllocID(display) & XRecordIdBaseMask(display));
    return injectors != nullptr && injectors->add(id_base) ? id_base : 0;
}

}  // namespace dovrenik
