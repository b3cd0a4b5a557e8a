/*
 * Queued tasks travel as heap copies of the std::function: run_once calls the copy, then GLib
 * drops the source and delete_task frees it.
 */
#include "platform/gui/main_thread.hpp"

#include <glib.h>

namespace dovrenik {

void post_to_main_loop(std::function<void()> task) {
    // On the loop's own thread the task finishes before this call returns, so it overtakes tasks
    // already queued. Without this branch, run_on_main_and_wait would block the very thread it
    // waits for.
    if (g_main_context_is_owner(g_main_context_default())) {
        task();
        return;
    }
    post_to_main_loop_later(std::move(task));
}

namespace {

gboolean run_once(gpointer data) {
    (*static_cast<std::function<void()>*>(data))();
    return G_SOURCE_REMOVE;
}

void delete_task(gpointer data) { delete static_cast<std::function<void()>*>(data); }

}  // namespace

void post_to_main_loop_later(std::function<void()> task) {
    // g_idle_add only attaches a source, which is thread-safe; the loop runs it.
    g_idle_add_full(G_PRIORITY_DEFAULT, run_once, new std::function<void()>(std::move(task)),
                    delete_task);
}

void post_to_main_loop_after(std::chrono::milliseconds delay, std::function<void()> task) {
    g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(delay.count()), run_once,
                       new std::function<void()>(std::move(task)), delete_task);
}

}  // namespace dovrenik
