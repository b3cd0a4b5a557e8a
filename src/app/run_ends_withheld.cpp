/*
 * Forwards events to the wrapped handle, except that playback and script stop events are dropped
 * once withholding has begun.
 */
#include "app/run_ends_withheld.hpp"

#include "bridge/event_names.hpp"

namespace dovrenik {

void RunEndsWithheld::emit(std::string_view name, std::string payload_json) {
    const bool run_end =
        name == event_names::playback_stopped || name == event_names::script_stopped;
    if (run_end && withheld_.load()) return;
    inner_.emit(name, std::move(payload_json));
}

}  // namespace dovrenik
