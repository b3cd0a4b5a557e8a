#include "platform/system/termination_signals.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <thread>

namespace dovrenik {
namespace {

constexpr int handled_signals[] = {SIGTERM, SIGINT, SIGHUP};

// Written only by the signal handler (async-signal-safe work only) and read by the
// watcher thread; set up once before the handler is installed.
std::atomic<int> signals_seen{0};
int wake_write_end = -1;

void on_signal(int signal_number) {
    if (signals_seen.fetch_add(1) == 0) {
        const auto byte = static_cast<unsigned char>(signal_number);
        const int saved_errno = errno;
        (void)!::write(wake_write_end, &byte, 1);
        errno = saved_errno;
        return;
    }
    // A second signal: the default action, now. The signal is blocked while its own
    // handler runs, so it is let through before it is raised again.
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    sigemptyset(&default_action.sa_mask);
    ::sigaction(signal_number, &default_action, nullptr);
    sigset_t unblocked;
    sigemptyset(&unblocked);
    sigaddset(&unblocked, signal_number);
    ::pthread_sigmask(SIG_UNBLOCK, &unblocked, nullptr);
    ::raise(signal_number);
    ::_exit(128 + signal_number);
}

}  // namespace

void handle_termination_signals(std::function<void(int signal_number)> on_first_signal) {
    static std::atomic<bool> installed{false};
    if (installed.exchange(true)) return;
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return;
    wake_write_end = ends[1];
    std::thread([read_end = ends[0], handler = std::move(on_first_signal)] {
        unsigned char byte = 0;
        while (::read(read_end, &byte, 1) < 0 && errno == EINTR) {
        }
        if (handler) handler(byte);
    }).detach();

    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    for (int signal_number : handled_signals) sigaddset(&action.sa_mask, signal_number);
    action.sa_flags = SA_RESTART;
    for (int signal_number : handled_signals) ::sigaction(signal_number, &action, nullptr);
}

}  // namespace dovrenik
