#pragma once
// Typing a text through XTEST on a connection of its own per text, marked as this
// application's own input so that typed keys never fire the hot keys. Characters the
// keyboard map lacks are typed on spare keys lent to them: keys without symbols, which
// may stay lent from one text to the next, or (on a map with none) the user's own
// special-function keys, which get their symbols back when the text ends. Modifiers held
// when a text begins are let go of for it (see held_modifiers.hpp).

#include <memory>

#include "engine/input/text_typer.hpp"
#include "platform/x11/injector_registry.hpp"

namespace dovrenik {

std::shared_ptr<TextTyper> make_xtest_typer(std::shared_ptr<InjectorRegistry> injectors);

}  // namespace dovrenik
