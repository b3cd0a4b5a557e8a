#pragma once
// Synthesised input through the X11 XTEST extension: one connection per run, each
// event sent and synchronised before the call returns.

#include <memory>

#include "engine/input/input_injector.hpp"
#include "platform/x11/injector_registry.hpp"

namespace dovrenik {

class XTestInjectorFactory final : public InputInjectorFactory {
  public:
    // Every injector opened here is listed in `injectors` while it is open, so the input
    // listener can tell this application's key presses from the desktop's.
    explicit XTestInjectorFactory(std::shared_ptr<InjectorRegistry> injectors);

    Result<std::unique_ptr<InputInjector>> open() override;

  private:
    std::shared_ptr<InjectorRegistry> injectors_;
};

}  // namespace dovrenik
