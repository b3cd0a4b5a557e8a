#pragma once
// The global input recorder: one per process, inside AppState. The flags and codes are
// shared with the input listener's thread and the consumer task, so they are
// reference-counted atomics, read and written sequentially consistent.

#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>

#include "engine/hotkey_event.hpp"
#include "lib/common/channel.hpp"

namespace dovrenik {

struct RecorderShared {
    std::atomic<bool> is_recording{false};
    std::atomic<bool> is_paused{false};
    std::atomic<std::uint32_t> record_hotkey_vk{120};  // F9
    std::atomic<std::uint32_t> play_hotkey_vk{116};    // F5
    std::atomic<std::uint32_t> pause_hotkey_vk{117};   // F6
    std::atomic<std::uint32_t> mouse_move_interval{0};
    std::atomic<bool> listener_started{false};
};

class Recorder {
public:
    // Recorder::new: the recorder and the receiving end of the hot-key channel.
    static std::pair<std::unique_ptr<Recorder>, ChannelPtr<HotkeyEvent>> create();

    RecorderShared& shared() { return *shared_; }
    const std::shared_ptr<RecorderShared>& shared_ptr() const { return shared_; }
    const ChannelPtr<HotkeyEvent>& hotkey_sender() const { return hotkey_sender_; }

private:
    Recorder() = default;
    std::shared_ptr<RecorderShared> shared_ = std::make_shared<RecorderShared>();
    ChannelPtr<HotkeyEvent> hotkey_sender_ = std::make_shared<Channel<HotkeyEvent>>();
};

}  // namespace dovrenik
