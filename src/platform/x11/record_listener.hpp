#pragma once
// The global input listener over the X11 RECORD extension: a control connection that
// owns the recording context and a data connection that receives every device event of
// the desktop, on the thread that calls listen().

#include <memory>

#include "engine/input/input_listener.hpp"
#include "platform/x11/injector_registry.hpp"

namespace dovrenik {

class X11RecordListener final : public InputListener {
  public:
    // `injectors`: this process's own injector clients, whose key presses are reported
    // as the application's; the listener removes each once the server reports it gone.
    explicit X11RecordListener(std::shared_ptr<InjectorRegistry> injectors);
    ~X11RecordListener() override;

    Status listen(InputCallback& callback) override;
    void stop() override;

  private:
    std::shared_ptr<InjectorRegistry> injectors_;
    int stop_fd_ = -1;  // an eventfd: readable once stop() was called
};

}  // namespace dovrenik
