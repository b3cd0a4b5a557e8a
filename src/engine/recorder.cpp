/*
 * Creates a recorder together with its hot-key channel; the returned receiver and the recorder's
 * sender are the same channel object.
 */
#include "engine/recorder.hpp"

namespace dovrenik {

std::pair<std::unique_ptr<Recorder>, ChannelPtr<HotkeyEvent>> Recorder::create() {
    std::unique_ptr<Recorder> recorder(new Recorder());
    auto receiver = recorder->hotkey_sender_;
    return {std::move(recorder), std::move(receiver)};
}

}  // namespace dovrenik
