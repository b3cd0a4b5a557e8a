#include "platform/system/process.hpp"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <utility>

#include <fmt/format.h>

#include "common/unique_fd.hpp"

extern char** environ;

namespace dovrenik {
namespace {

std::string system_error_text(int error_number) { return std::strerror(error_number); }

struct Pipe {
    UniqueFd read_end;
    UniqueFd write_end;
};

// Both ends close-on-exec, so a child spawned by another thread at the same moment
// never inherits them; dup2 in the file actions clears the flag on the child's copy.
Result<Pipe> make_pipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return make_error(system_error_text(errno));
    return Pipe{UniqueFd(fds[0]), UniqueFd(fds[1])};
}

void set_nonblocking(int fd) {
    int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

// A posix_spawn object, initialised with it and destroyed with it; `ok()` says whether the
// initialisation succeeded.
template <typename Object, int (*Initialise)(Object*), int (*Destroy)(Object*)>
class SpawnObject {
  public:
    SpawnObject() { ok_ = Initialise(&object_) == 0; }
    ~SpawnObject() {
        if (ok_) Destroy(&object_);
    }
    SpawnObject(const SpawnObject&) = delete;
    SpawnObject& operator=(const SpawnObject&) = delete;
    bool ok() const { return ok_; }
    Object* get() { return &object_; }

  private:
    Object object_;
    bool ok_ = false;
};

using SpawnFileActions = SpawnObject<posix_spawn_file_actions_t, ::posix_spawn_file_actions_init,
                                     ::posix_spawn_file_actions_destroy>;
using SpawnAttributes =
    SpawnObject<posix_spawnattr_t, ::posix_spawnattr_init, ::posix_spawnattr_destroy>;

// Owns a started child until it has been reaped; a child left behind by an early
// return is killed with its process group and reaped, so no zombie stays.
class ChildGuard {
  public:
    explicit ChildGuard(pid_t pid) : pid_(pid) {}
    ChildGuard(const ChildGuard&) = delete;
    ChildGuard& operator=(const ChildGuard&) = delete;
    ~ChildGuard() {
        if (pid_ > 0) {
            kill_group();
            wait_blocking();
        }
    }

    pid_t pid() const { return pid_; }
    void kill_group() const {
        if (pid_ > 0) ::kill(-pid_, SIGKILL);
    }
    // Answers the wait status once the child has ended, none while it runs.
    std::optional<int> try_wait() {
        int status = 0;
        pid_t result;
        do {
            result = ::waitpid(pid_, &status, WNOHANG);
        } while (result < 0 && errno == EINTR);
        if (result == 0) return std::nullopt;
        pid_ = -1;
        return result < 0 ? 0 : status;
    }
    int wait_blocking() {
        int status = 0;
        pid_t result;
        do {
            result = ::waitpid(pid_, &status, 0);
        } while (result < 0 && errno == EINTR);
        pid_ = -1;
        return result < 0 ? 0 : status;
    }

  private:
    pid_t pid_;
};

// Writing to a pipe whose reader has gone raises SIGPIPE, which would end the whole
// application. The signal is blocked on this thread while we write and a pending one
// is consumed before it is unblocked again.
class SigpipeBlock {
  public:
    SigpipeBlock() {
        sigemptyset(&pipe_set_);
        sigaddset(&pipe_set_, SIGPIPE);
        sigset_t pending;
        sigpending(&pending);
        was_pending_ = sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &pipe_set_, &old_mask_);
    }
    ~SigpipeBlock() {
        if (!was_pending_) {
            struct timespec zero = {0, 0};
            while (sigtimedwait(&pipe_set_, nullptr, &zero) > 0) {
            }
        }
        pthread_sigmask(SIG_SETMASK, &old_mask_, nullptr);
    }
    SigpipeBlock(const SigpipeBlock&) = delete;
    SigpipeBlock& operator=(const SigpipeBlock&) = delete;

  private:
    sigset_t pipe_set_;
    sigset_t old_mask_;
    bool was_pending_ = false;
};

UniqueFd open_pidfd(pid_t pid) {
#ifdef SYS_pidfd_open
    long fd = ::syscall(SYS_pidfd_open, pid, 0);
    if (fd >= 0) {
        ::fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
        return UniqueFd(static_cast<int>(fd));
    }
#endif
    (void)pid;
    return UniqueFd();
}

// Reads what is there without waiting; false once the stream has ended.
bool drain(UniqueFd& fd, std::string& into) {
    char buffer[8192];
    for (;;) {
        ssize_t count = ::read(fd.get(), buffer, sizeof buffer);
        if (count > 0) {
            into.append(buffer, static_cast<std::size_t>(count));
            continue;
        }
        if (count < 0 && errno == EINTR) continue;
        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
        fd.reset();  // end of stream or a read error
        return false;
    }
}

ProcessOutcome outcome_from_status(int status) {
    ProcessOutcome outcome;
    if (WIFEXITED(status)) {
        outcome.ending = ProcessEnding::Exited;
        outcome.exit_code = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        outcome.ending = ProcessEnding::Signalled;
        outcome.signal_number = WTERMSIG(status);
    }
    return outcome;
}

Status add_output(SpawnFileActions& actions, OutputMode mode, int target, Pipe* pipe) {
    int error = 0;
    switch (mode) {
        case OutputMode::Inherit:
            return {};
        case OutputMode::Discard:
            error =
                ::posix_spawn_file_actions_addopen(actions.get(), target, "/dev/null", O_WRONLY, 0);
            break;
        case OutputMode::Capture:
            error =
                ::posix_spawn_file_actions_adddup2(actions.get(), pipe->write_end.get(), target);
            break;
    }
    if (error != 0) return make_error(system_error_text(error));
    return {};
}

}  // namespace

Result<ProcessOutcome> run_process(const ProcessRequest& request) {
    std::optional<Pipe> output_pipe;
    std::optional<Pipe> error_pipe;
    std::optional<Pipe> input_pipe;
    if (request.standard_output == OutputMode::Capture) output_pipe = TRY(make_pipe());
    if (request.standard_error == OutputMode::Capture) error_pipe = TRY(make_pipe());
    if (request.standard_input) input_pipe = TRY(make_pipe());

    SpawnFileActions actions;
    SpawnAttributes attributes;
    if (!actions.ok() || !attributes.ok()) return make_error(system_error_text(ENOMEM));

    int error = 0;
    if (input_pipe) {
        error = ::posix_spawn_file_actions_adddup2(actions.get(), input_pipe->read_end.get(),
                                                   STDIN_FILENO);
    } else {
        error = ::posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null",
                                                   O_RDONLY, 0);
    }
    if (error != 0) return make_error(system_error_text(error));
    TRY_STATUS(add_output(actions, request.standard_output, STDOUT_FILENO,
                          output_pipe ? &*output_pipe : nullptr));
    TRY_STATUS(add_output(actions, request.standard_error, STDERR_FILENO,
                          error_pipe ? &*error_pipe : nullptr));

    // The child leads a process group of its own so that a time-out can end whatever
    // it started as well; it gets default signal dispositions and an empty mask.
    sigset_t no_signals;
    sigemptyset(&no_signals);
    sigset_t default_signals;
    sigemptyset(&default_signals);
    sigaddset(&default_signals, SIGPIPE);
    sigaddset(&default_signals, SIGCHLD);
    sigaddset(&default_signals, SIGINT);
    sigaddset(&default_signals, SIGTERM);
    ::posix_spawnattr_setpgroup(attributes.get(), 0);
    ::posix_spawnattr_setsigmask(attributes.get(), &no_signals);
    ::posix_spawnattr_setsigdefault(attributes.get(), &default_signals);
    ::posix_spawnattr_setflags(
        attributes.get(), POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<char*> argv;
    argv.reserve(request.arguments.size() + 2);
    argv.push_back(const_cast<char*>(request.program.c_str()));
    for (const auto& argument : request.arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    pid_t pid = -1;
    error = ::posix_spawnp(&pid, request.program.c_str(), actions.get(), attributes.get(),
                           argv.data(), environ);
    if (error != 0) return make_error(system_error_text(error));
    ChildGuard child(pid);
    const auto started = std::chrono::steady_clock::now();

    // Our copies of the child's ends must go, or the streams never reach their end.
    UniqueFd output_fd, error_fd, input_fd;
    if (output_pipe) {
        output_pipe->write_end.reset();
        output_fd = std::move(output_pipe->read_end);
        set_nonblocking(output_fd.get());
    }
    if (error_pipe) {
        error_pipe->write_end.reset();
        error_fd = std::move(error_pipe->read_end);
        set_nonblocking(error_fd.get());
    }
    if (input_pipe) {
        input_pipe->read_end.reset();
        input_fd = std::move(input_pipe->write_end);
        set_nonblocking(input_fd.get());
    }
    std::string_view unwritten =
        request.standard_input ? std::string_view(*request.standard_input) : std::string_view();
    if (input_fd.valid() && unwritten.empty()) input_fd.reset();

    std::string captured_output, captured_error;
    UniqueFd pidfd = open_pidfd(pid);
    SigpipeBlock no_sigpipe;

    for (;;) {
        if (auto status = child.try_wait()) {
            // Whatever the child wrote before it ended is in the pipes now; a grandchild
            // that keeps them open is not waited for.
            if (output_fd.valid()) drain(output_fd, captured_output);
            if (error_fd.valid()) drain(error_fd, captured_error);
            ProcessOutcome outcome = outcome_from_status(*status);
            outcome.standard_output = std::move(captured_output);
            outcome.standard_error = std::move(captured_error);
            return outcome;
        }

        int wait_ms = -1;
        if (request.timeout) {
            auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::steady_clock::now() - started);
            if (elapsed >= *request.timeout) {
                child.kill_group();
                child.wait_blocking();
                ProcessOutcome outcome;
                outcome.ending = ProcessEnding::TimedOut;
                outcome.standard_output = std::move(captured_output);
                outcome.standard_error = std::move(captured_error);
                return outcome;
            }
            wait_ms = static_cast<int>((*request.timeout - elapsed).count());
        }

        pollfd fds[4];
        nfds_t count = 0;
        int output_index = -1, error_index = -1, input_index = -1;
        if (pidfd.valid()) fds[count++] = {pidfd.get(), POLLIN, 0};
        if (output_fd.valid()) {
            output_index = static_cast<int>(count);
            fds[count++] = {output_fd.get(), POLLIN, 0};
        }
        if (error_fd.valid()) {
            error_index = static_cast<int>(count);
            fds[count++] = {error_fd.get(), POLLIN, 0};
        }
        if (input_fd.valid()) {
            input_index = static_cast<int>(count);
            fds[count++] = {input_fd.get(), POLLOUT, 0};
        }
        // Without a pidfd the child's end is noticed by looking again every 10 ms.
        if (!pidfd.valid() && (wait_ms < 0 || wait_ms > 10)) wait_ms = 10;
        int ready = ::poll(fds, count, wait_ms);
        if (ready < 0 && errno != EINTR) {
            child.kill_group();
            child.wait_blocking();
            return make_error(system_error_text(errno));
        }
        if (ready <= 0) continue;
        if (output_index >= 0 && fds[output_index].revents != 0) drain(output_fd, captured_output);
        if (error_index >= 0 && fds[error_index].revents != 0) drain(error_fd, captured_error);
        if (input_index >= 0 && fds[input_index].revents != 0) {
            ssize_t written = ::write(input_fd.get(), unwritten.data(), unwritten.size());
            if (written > 0) {
                unwritten.remove_prefix(static_cast<std::size_t>(written));
                if (unwritten.empty()) input_fd.reset();
            } else if (written < 0 && errno != EAGAIN && errno != EINTR) {
                input_fd.reset();  // the child closed its input (EPIPE): stop feeding it
            }
        }
        // A stream that ended leaves only the pidfd (or the 10 ms look) to wait on; a
        // child with no streams left to serve is simply waited for.
    }
}

std::optional<std::string> find_on_path(std::string_view name) {
    if (name.empty()) return std::nullopt;
    auto is_executable_file = [](const std::string& path) {
        struct stat info;
        return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
               ::access(path.c_str(), X_OK) == 0;
    };
    if (name.find('/') != std::string_view::npos) {
        std::string path(name);
        if (is_executable_file(path)) return path;
        return std::nullopt;
    }
    const char* search_path = std::getenv("PATH");
    std::string_view directories = search_path ? search_path : "/usr/local/bin:/usr/bin:/bin";
    while (true) {
        auto colon = directories.find(':');
        std::string_view directory = directories.substr(0, colon);
        // An empty entry means the current directory, as for the shell.
        std::string path =
            directory.empty() ? fmt::format("./{}", name) : fmt::format("{}/{}", directory, name);
        if (is_executable_file(path)) return path;
        if (colon == std::string_view::npos) break;
        directories.remove_prefix(colon + 1);
    }
    return std::nullopt;
}

}  // namespace dovrenik
