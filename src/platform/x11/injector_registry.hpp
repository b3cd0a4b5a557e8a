#pragma once
// The X clients through which this process injects input, known by their resource-ID
// base. An injector adds itself when it connects and retires itself when it closes.
//
// The RECORD stream runs behind the server, and the server hands a base to a new client
// as soon as its last holder has gone: when an injector connects, the last requests and
// the end of an earlier client with the same base (an xdotool that has just ended, say)
// may still be on their way to the listener. So an entry counts only from its mark on: a
// request the injector sends before each key press (see injector_mark.hpp), which the
// stream delivers after everything of the earlier holders. Until then the requests of
// that base are the earlier holder's, and the end of a client with that base is its end.
// The listener forgets an injector only when the stream reports it gone, since its last
// requests come after it closed.
//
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
        if (id_base == 0 || (id_base & flags) != 0) return false;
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
        if (id_base == 0) return;
        for (auto& slot : slots_) {
            std::uint64_t held = slot.load();
            // The mark may be counted meanwhile: then the exchange is tried once more.
            while ((held & ~flags) == id_base && (held & retired_flag) == 0) {
                if (slot.compare_exchange_weak(held, held | retired_flag)) return;
            }
        }
    }

    // The listener has come to an injector's mark in the stream: the entry counts from here.
    void marked(std::uint64_t id_base) {
        if (id_base == 0) return;
        for (;;) {
            if (find(id_base, counted_flag, counted_flag)) return;
            // Of two uncounted entries the retired one connected first, so its mark comes
            // first. An entry retired meanwhile is looked for again.
            Found found = find(id_base, counted_flag | retired_flag, retired_flag);
            if (!found) found = find(id_base, counted_flag | retired_flag, 0);
            if (!found) return;
            if (found.slot->compare_exchange_strong(found.held, found.held | counted_flag)) return;
        }
    }

    // A client with this base is gone from the server; it was an injector only if that
    // injector's mark has been counted.
    void remove(std::uint64_t id_base) {
        if (id_base == 0) return;
        if (auto found = find(id_base, counted_flag, counted_flag)) {
            found.slot->compare_exchange_strong(found.held, 0);
        }
    }

    // Whether the stream's requests of this base come from one of this process's injectors.
    bool contains(std::uint64_t id_base) const {
        return id_base != 0 && find(id_base, counted_flag, counted_flag);
    }

  private:
    // Resource-ID bases use the low 29 bits.
    static constexpr std::uint64_t retired_flag = std::uint64_t{1} << 63;
    static constexpr std::uint64_t counted_flag = std::uint64_t{1} << 62;
    static constexpr std::uint64_t flags = retired_flag | counted_flag;

    struct Found {
        std::atomic<std::uint64_t>* slot = nullptr;
        std::uint64_t held = 0;
        explicit operator bool() const { return slot != nullptr; }
    };

    // The slot of `id_base` whose flags under `mask` are `wanted`, with what it held. The
    // listener changes it only if it still holds that: an injector may take a retired slot
    // meanwhile.
    Found find(std::uint64_t id_base, std::uint64_t mask, std::uint64_t wanted) const {
        for (auto& slot : slots_) {
            const std::uint64_t held = slot.load();
            if ((held & ~flags) == id_base && (held & mask) == wanted) return {&slot, held};
        }
        return {};
    }

    // A playback, a script run and a few nested ones at once; more never run together.
    mutable std::array<std::atomic<std::uint64_t>, 16> slots_{};
};

}  // namespace dovrenik
