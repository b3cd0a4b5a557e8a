#pragma once
// Typing a text as keyboard input, as the script statements TYPE and TYPE_VAR need it.
// The XTEST typer implements it in platform/x11; tests use fakes.

#include <string_view>

#include "common/result.hpp"

namespace dovrenik {

class TextTyper {
  public:
    virtual ~TextTyper() = default;
    // Opens a typing connection of its own, types `text` into whatever window has the
    // focus and closes the connection again. An error only when no connection could be
    // opened; a text the desktop does not take is not an error. Keys lent to characters
    // the keyboard lacks may stay lent after it, while a window may still read them.
    virtual Status type_text(std::string_view text) = 0;
    // Gives every key still lent its own symbols back: when the process ends.
    virtual void give_back_lent_keys() {}
};

}  // namespace dovrenik
