#pragma once
// Typing through libxdo: a connection per text, marked as this application's own input
// so that typed keys never fire the hot keys.

#include <memory>

#include "engine/input/text_typer.hpp"
#include "platform/x11/injector_registry.hpp"

namespace dovrenik {

std::shared_ptr<TextTyper> make_xdo_typer(std::shared_ptr<InjectorRegistry> injectors);

}  // namespace dovrenik
