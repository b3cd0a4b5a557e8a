/*
 * Builds the listener, the injector factory and the typer over one shared registry, through which
 * input sent by the latter two can be recognised.
 */
#include "platform/x11/x11_input.hpp"

#include "platform/x11/injector_registry.hpp"
#include "platform/x11/record_listener.hpp"
#include "platform/x11/xtest_injector.hpp"
#include "platform/x11/xtest_typer.hpp"

namespace dovrenik {

X11Input make_x11_input() {
    auto registry = std::make_shared<InjectorRegistry>();
    return X11Input{std::make_shared<X11RecordListener>(registry),
                    std::make_shared<XTestInjectorFactory>(registry), make_xtest_typer(registry)};
}

}  // namespace dovrenik
