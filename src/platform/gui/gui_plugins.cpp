// The framework operations that the desktop layer answers itself: event listeners of the
// pages, the drag of the caller's window and the version of the web view toolkit. Each
// handler runs off the main thread and does its GUI work there.

#include <fmt/format.h>

#include "platform/gui/app_window.hpp"
#include "platform/gui/gui_application.hpp"
#include "platform/gui/main_thread.hpp"

namespace dovrenik {

Result<nlohmann::json> GuiApplication::on_main_thread(
    const std::weak_ptr<bool>& alive, std::function<Result<nlohmann::json>()> task) {
    // The application may be gone by the time the loop runs the task.
    return run_on_main_and_wait([alive, task = std::move(task)]() -> Result<nlohmann::json> {
        if (alive.expired()) return make_error("アプリケーションは終了しています");
        return task();
    });
}

// A handler's thread may start after the application has gone, so the handlers keep
// their own handle on its life and touch `this` only on the main thread, after asking it.
void GuiApplication::register_own_plugins() {
    const std::weak_ptr<bool> alive = alive_;
    register_plugin_handler(plugins_, "plugin:event|listen",
                            [this, alive](const PluginRequest& request) -> Result<nlohmann::json> {
                                const std::string event = TRY(request.text_argument("event"));
                                return on_main_thread(alive, [&]() -> Result<nlohmann::json> {
                                    return nlohmann::json(add_listener(request.label, event));
                                });
                            });
    register_plugin_handler(
        plugins_, "plugin:event|unlisten",
        [this, alive](const PluginRequest& request) -> Result<nlohmann::json> {
            const auto id = request.args.find("eventId");
            if (id == request.args.end() || !id->is_number_integer()) {
                return make_error(
                    fmt::format("invalid args `eventId` for command `{}`: an integer is required",
                                request.name));
            }
            return on_main_thread(alive, [&]() -> Result<nlohmann::json> {
                remove_listener(request.label, id->get<long long>());
                return nlohmann::json(nullptr);
            });
        });
    register_plugin_handler(plugins_, "plugin:window|start_dragging",
                            [this, alive](const PluginRequest& request) -> Result<nlohmann::json> {
                                return on_main_thread(alive, [&]() -> Result<nlohmann::json> {
                                    TRY_STATUS(start_drag(request.label));
                                    return nlohmann::json(nullptr);
                                });
                            });
    register_plugin_handler(
        plugins_, "plugin:app|toolkit_version", [](const PluginRequest&) -> Result<nlohmann::json> {
            return nlohmann::json(fmt::format("{}.{}.{}", webkit_get_major_version(),
                                              webkit_get_minor_version(),
                                              webkit_get_micro_version()));
        });
}

}  // namespace dovrenik
