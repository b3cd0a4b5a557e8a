#pragma once
// Typing a text through XTEST on a connection of its own per text, marked as this
// application's own input so that typed keys never fire the hot keys. Characters the
// keyboard map lacks are typed on spare keys bound to them for the length of the text.

#include <memory>

#include "engine/input/text_typer.hpp"
#include "platform/x11/injector_registry.hpp"

namespace dovrenik {

std::shared_ptr<TextTyper> make_xtest_typer(std::shared_ptr<InjectorRegistry> injectors);

}  // namespace dovrenik
