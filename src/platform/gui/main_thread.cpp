#include "platform/gui/main_thread.hpp"

#include <glib.h>

namespace dovrenik {

void post_to_main_loop(std::function<void()> task) {
    if (g_main_context_is_owner(g_main_context_default())) {
        task();
        return;
    }
    post_to_main_loop_later(std::move(task));
}

void post_to_main_loop_later(std::function<void()> task) {
    // g_idle_add only attaches a source, which is thread-safe; the loop runs it.
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        new std::function<void()>(std::move(task)),
        [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}  // namespace dovrenik
