#pragma once
// What an owner in this process has lent on the X display (keys bound to other
// symbols) and holds there (keys and buttons pressed), kept in a file of its own in the
// runtime folder and rewritten before every change. The X server keeps both after a
// client is killed, so the next start of the app or the driver reads the files whose
// process has gone (told by its id and start time, on the same display and boot), gives
// the keys their symbols back and lets go of what is still held.
//
// A record is only ever written by its one owner, one thread at a time: an injector's
// connection, or the typer, whose lent keys outlive the connection of each text.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/x11/x11_headers.hpp"

namespace dovrenik {

class InputLease {
  public:
    // A new record for `display`; null when no runtime folder can take it (input then
    // goes on unrecorded).
    static std::unique_ptr<InputLease> open(Display* display);
    ~InputLease();  // the record is removed: everything has been given back
    InputLease(const InputLease&) = delete;
    InputLease& operator=(const InputLease&) = delete;

    // Before the key is bound to `bound`: its own symbols, as the map had them.
    void lend(std::uint8_t keycode, std::uint32_t bound, std::vector<std::uint32_t> original);
    // After the key has its own symbols again, or was bound by someone else since.
    void given_back(std::uint8_t keycode);

    // Before a press is sent, and after its release.
    void pressing_key(std::uint8_t keycode);
    void released_key(std::uint8_t keycode);
    void pressing_button(std::uint8_t button);
    void released_button(std::uint8_t button);

  private:
    struct Lent {
        std::uint8_t keycode = 0;
        std::uint32_t bound = 0;
        std::vector<std::uint32_t> original;
    };
    InputLease(int descriptor, std::string path, std::string header);
    void note_down(std::vector<std::uint8_t>& held, std::uint8_t code);
    void note_up(std::vector<std::uint8_t>& held, std::uint8_t code);
    void write();

    int descriptor_;
    std::string path_;
    std::string header_;  // owner, display and boot: the lines every version starts with
    std::vector<Lent> lent_;
    std::vector<std::uint8_t> keys_;
    std::vector<std::uint8_t> buttons_;
};

// At start: repairs the display after every process that left a record and has gone,
// one standard-error line for each that left anything to give back or let go of, and
// removes those records. Without a display, nothing.
void repair_input_left_by_ended_processes();

}  // namespace dovrenik
