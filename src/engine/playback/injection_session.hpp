#pragma once
// Input injection for one run: one injector connection for the whole run, and a record of
// every key and button the run pressed and has not released, so that the end of the run
// (completed, stopped or failed) lets go of them instead of leaving them held.

#include <bitset>
#include <cstdint>
#include <memory>

#include "engine/input/input_injector.hpp"

namespace dovrenik {

class InjectionSession {
  public:
    // Opens one connection from `factory`; without a factory, or when it cannot open one,
    // the session sends nothing and every call answers false.
    explicit InjectionSession(InputInjectorFactory* factory);
    ~InjectionSession();  // release_all()
    InjectionSession(const InjectionSession&) = delete;
    InjectionSession& operator=(const InjectionSession&) = delete;

    bool connected() const { return injector_ != nullptr; }

    bool press_key(PhysicalKey key);
    bool release_key(PhysicalKey key);
    bool press_button(std::uint8_t button);
    bool release_button(std::uint8_t button);
    // A press followed by a release, as a wheel step is sent.
    bool click_button(std::uint8_t button);
    bool move_pointer(std::int32_t x, std::int32_t y);

    // Releases every key and button still held by this session.
    void release_all();

  private:
    std::unique_ptr<InputInjector> injector_;
    std::bitset<256> held_keycodes_;
    std::bitset<256> held_buttons_;
};

}  // namespace dovrenik
