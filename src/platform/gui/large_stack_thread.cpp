/*
 * Runs a task on a pthread whose stack size the caller picks, which std::thread has no way to set,
 * and turns each setup failure into false.
 */
#include "platform/gui/large_stack_thread.hpp"

#include <pthread.h>

namespace dovrenik {
namespace {

void* run_task(void* argument) {
    (*static_cast<std::function<void()>*>(argument))();
    return nullptr;
}

}  // namespace

bool run_on_thread_with_stack(std::size_t stack_bytes, std::function<void()> task) {
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) return false;
    bool created = false;
    pthread_t thread;
    if (pthread_attr_setstacksize(&attributes, stack_bytes) == 0 &&
        pthread_create(&thread, &attributes, run_task, &task) == 0) {
        created = true;
        // The thread works through a pointer to this call's `task`, so returning before the join
        // would leave it dangling.
        pthread_join(thread, nullptr);
    }
    pthread_attr_destroy(&attributes);
    return created;
}

}  // namespace dovrenik
