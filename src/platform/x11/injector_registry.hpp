#pragma once
// The X clients through which this process injects input, known by their resource-ID
// base. An injector adds itself when it connects and retires itself when it closes; the
// listener forgets a client only when the RECORD stream reports that client gone, because
// the stream runs behind: the last requests of a closed injector are still to come.
// Lock-free: a few atomic slots, shared by the injectors' threads and the listener's.

#include <array>
#include <atomic>
#include <cstdint>

namespace dovrenik {

class InjectorRegistry {
  public:
    // False when every slot is held by a live injector (its input then counts as the
    // desktop's). A retired slot is reused when no free one is left, so without a listener
    // to clear them the slots never run out.
    bool add(std::uint64_t id_base) {
        if (id_base == 0 || (id_base & retired_flag) != 0) return false;
        for (auto& slot : slots_) {
            std::uint64_t empty = 0;
            if (slot.compare_exchange_strong(empty, id_base)) return true;
        }
        for (auto& slot : slots_) {
            std::uint64_t held = slot.load();
            if ((held & retired_flag) != 0 && slot.compare_exchange_strong(held, id_base))
                return true;
        }
        return false;
    }

    // The injector has closed its connection; its requests may still be on their way.
    void retire(std::uint64_t id_base) {
        for (auto& slot : slots_) {
            std::uint64_t expected = id_base;
            if (slot.compare_exchange_strong(expected, id_base | retired_flag)) return;
        }
    }

    // The client is gone from the server (its resource base may now be reused).
    void remove(std::uint64_t id_base) {
        if (id_base == 0) return;
        for (auto& slot : slots_) {
            std::uint64_t held = slot.load();
            if ((held & ~retired_flag) == id_base && slot.compare_exchange_strong(held, 0)) return;
        }
    }

    bool contains(std::uint64_t id_base) const {
        if (id_base == 0) return false;
        for (const auto& slot : slots_) {
            if ((slot.load() & ~retired_flag) == id_base) return true;
        }
        return false;
    }

  private:
    // Resource-ID bases use the low 29 bits.
    static constexpr std::uint64_t retired_flag = std::uint64_t{1} << 63;
    // A playback, a script run and a few nested ones at once; more never run together.
    std::array<std::atomic<std::uint64_t>, 16> slots_{};
};

}  // namespace dovrenik
