#pragma once
// Turning a recording into macro steps.

#include <vector>

#include "engine/input/input_event.hpp"
#include "storage/schema.hpp"

namespace dovrenik {

// One step per stored event, in order; each delay is the time since the previous event
// (the first: since the start), 0 where the times run backwards. No wait steps.
std::vector<MacroEvent> convert_events(const std::vector<RawEvent>& events);

// The stored button of a recorded one: any button but middle and right is stored as left.
MouseButton stored_button(InputButton button);

}  // namespace dovrenik
