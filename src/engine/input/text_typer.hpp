#pragma once
// Typing a text as keyboard input, as the script statements TYPE and TYPE_VAR need it.
// The XTEST typer implements it in platform/x11; tests use fakes.

#include <string_view>

#include "common/result.hpp"

namespace dovrenik {

// What a text's typing obeys while it goes: the stop and the pause of the run it belongs
// to. The typing looks at both before each character and at least every 50 ms while it
// waits for the desktop.
class TypingControl {
  public:
    virtual ~TypingControl() = default;
    // The rest of the text is not to be typed.
    virtual bool stopped() const = 0;
    // The typing is to hold before its next character.
    virtual bool paused() const = 0;
    // Holds while paused, with what the run holds let go of meanwhile; false when a stop
    // came instead of a resume.
    virtual bool hold_while_paused() = 0;
};

class TextTyper {
  public:
    virtual ~TextTyper() = default;
    // Opens a typing connection of its own, types `text` into whatever window has the
    // focus and closes the connection again. A stop ends it before the next character
    // (which is no error); a pause holds it there and it goes on where it was. An error
    // when no connection could be opened, or when the X server did not take a key binding
    // the text needs; a window that takes no input is not an error. Keys without symbols
    // lent to characters the keyboard lacks may stay lent after it, while a window may
    // still read them; keys with symbols of their own have them back soon after it.
    virtual Status type_text(std::string_view text, TypingControl& control) = 0;
    // Gives every key still lent its own symbols back: when the process ends.
    virtual void give_back_lent_keys() {}
};

}  // namespace dovrenik
