#pragma once
// Input injection for one run: one injector connection for the whole run, and a record of
// every key and button the run pressed and has not released, in the order they went
// down. A pause lets go of them so that the user has the desktop back, and the resume
// presses them again in that order; the end of the run (completed, stopped or failed)
// lets go of them instead of leaving them held.

#include <cstdint>
#include <memory>
#include <vector>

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
    // False without a connection.
    bool keyboard_focus_is_none();

    // The run is held: every key and button it holds goes up, last pressed first, and is
    // remembered for resume_after_pause(). Nothing is sent when nothing is held.
    void release_for_pause();
    // The run goes on: what release_for_pause() let go of goes down again, in the order
    // it first went down.
    void resume_after_pause();

    // Releases every key and button still held by this session; what a pause let go of
    // is already up and is forgotten.
    void release_all();

  private:
    struct Held {
        bool is_button = false;
        std::uint32_t code = 0;  // X11 keycode or button number
        PhysicalKey key{};       // keys only
        bool operator==(const Held& other) const {
            return is_button == other.is_button && code == other.code;
        }
    };
    void note_pressed(const Held& input);
    void note_released(const Held& input);
    bool send_press(const Held& input);
    bool send_release(const Held& input);
    // Sends the press or release and notes it; false, with nothing noted, when it fails.
    bool press(const Held& input);
    bool release(const Held& input);

    std::unique_ptr<InputInjector> injector_;
    std::vector<Held> held_;               // in the order they went down
    std::vector<Held> released_by_pause_;  // the same, while a pause holds them up
};

}  // namespace dovrenik
