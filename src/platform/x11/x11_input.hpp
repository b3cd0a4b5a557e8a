#pragma once
// The X11 input layer as the application wires it: one listener and one injector
// factory that know each other's clients.

#include <memory>

#include "engine/input/input_injector.hpp"
#include "engine/input/input_listener.hpp"
#include "engine/input/text_typer.hpp"

namespace dovrenik {

struct X11Input {
    std::shared_ptr<InputListener> listener;          // for Recorder::start_listener
    std::shared_ptr<InputInjectorFactory> injectors;  // for Player::set_injector_factory
    std::shared_ptr<TextTyper> typer;                 // for ScriptRunner::set_text_typer
};

// Opens nothing yet: connections are made when the listener starts and per run.
// XInitThreads() must have been called first thing in main.
X11Input make_x11_input();

}  // namespace dovrenik
