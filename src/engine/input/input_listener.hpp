#pragma once
// The global input listener as the engine sees it. The X11 RECORD listener implements
// it in platform/x11; tests use fakes.

#include "common/result.hpp"
#include "engine/input/input_event.hpp"

namespace dovrenik {

class InputCallback {
  public:
    virtual ~InputCallback() = default;
    // Once, when the listening runs and events will be delivered.
    virtual void on_listening() {}
    // Every event of the desktop, on the listener's thread, in the order the server saw
    // them, with the server's time of each. Must return quickly without blocking: the
    // listener waits for it.
    virtual void on_input(const InputEvent& event, InputSource source, ServerTime time) = 0;
};

class InputListener {
  public:
    virtual ~InputListener() = default;
    // Sets up the listening and delivers events to `callback` on the calling thread until
    // stop() is called. An error when the listening cannot be set up.
    virtual Status listen(InputCallback& callback) = 0;
    // Ends a listen() in progress, from any thread; one that has not begun returns at once.
    virtual void stop() = 0;
};

}  // namespace dovrenik
