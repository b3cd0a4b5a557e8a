#pragma once
// Synthesising one macro step.

#include <atomic>

#include "engine/playback/injection_session.hpp"
#include "storage/schema.hpp"

namespace dovrenik {

// Sends the input of one step through `session`. A key code that has no key sends
// nothing; a scroll sends its horizontal clicks, then its vertical ones, and ends early
// when `stop` is set between two clicks (a stored delta may be in the billions). Failures
// are not reported: the step simply has no effect.
void inject_event(InjectionSession& session, const MacroEvent& event,
                  const std::atomic<bool>& stop);

// X11 button numbers of the stored buttons.
std::uint8_t x11_button_of(MouseButton button);

}  // namespace dovrenik
