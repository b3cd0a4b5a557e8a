/*
 * Starts other programs in two ways: open_with_desktop_handler spawns a child beside this process,
 * while restart_process replaces this process by exec. For a restart, current_restart_target
 * records path and arguments first, and restart_process later uses that copy. Both build their
 * argument array with argv_of.
 */
#include "platform/system/desktop_open.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <fmt/format.h>

extern char** environ;

namespace dovrenik {
namespace {

// The result points into the strings of `arguments`, so that vector must outlive it and stay
// unchanged until the spawn or exec. The closing null is what ends the list for both calls.
std::vector<char*> argv_of(std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    return argv;
}

// close_range(CLOSE_RANGE_CLOEXEC) where the kernel has it, else each open descriptor.
void mark_descriptors_close_on_exec() {
#if defined(SYS_close_range)
    constexpr unsigned close_range_cloexec = 1U << 2;
    // Covers descriptors 3 up to the highest possible and leaves 0 to 2 open. A kernel that lacks
    // the call or the flag returns an error, and the walk below takes over.
    if (syscall(SYS_close_range, 3U, ~0U, close_range_cloexec) == 0) return;
#endif
    DIR* folder = opendir("/proc/self/fd");
    if (folder == nullptr) return;
    const int own = dirfd(folder);
    while (dirent* entry = readdir(folder)) {
        const int fd = std::atoi(entry->d_name);
        // "." and ".." become 0 in atoi and are skipped along with the standard streams. The
        // folder's own descriptor is left out because closedir closes it.
        if (fd <= 2 || fd == own) continue;
        const int flags = fcntl(fd, F_GETFD);
        if (flags >= 0) fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
    }
    closedir(folder);
}

}  // namespace

Status open_with_desktop_handler(const std::string& address) {
    std::vector<std::string> arguments{"xdg-open", address};
    auto argv = argv_of(arguments);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    // posix_spawnp returns the error number itself, so the message is built from `failed` and not
    // from errno.
    const int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) {
        return make_error(fmt::format("xdg-open を起動できません: {}", std::strerror(failed)));
    }
    // The handler may keep running (a browser started in the foreground): reap it when
    // it ends, without holding up the caller.
    std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
    return {};
}

RestartTarget current_restart_target(int argc, char** argv) {
    RestartTarget target;
    char path[4096];
    // readlink adds no terminator, so the path is taken by its returned length.
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length > 0) target.executable.assign(path, static_cast<std::size_t>(length));
    for (int index = 0; index < argc; ++index) target.arguments.emplace_back(argv[index]);
    // Without a readable link, argv[0] stands in for the path; execve does not search PATH, so a
    // bare name resolves against the working directory.
    if (target.executable.empty() && !target.arguments.empty()) {
        target.executable = target.arguments.front();
    }
    return target;
}

Status restart_process(const RestartTarget& target) {
    if (target.executable.empty()) return make_error("再起動できません: 実行ファイルが不明です");
    std::vector<std::string> arguments = target.arguments;
    if (arguments.empty()) arguments.push_back(target.executable);
    auto argv = argv_of(arguments);
    // Marking instead of closing keeps the descriptors usable here if execve fails, though the
    // marks then remain.
    mark_descriptors_close_on_exec();
    execve(target.executable.c_str(), argv.data(), environ);
    return make_error(fmt::format("再起動できません: {}", std::strerror(errno)));
}

}  // namespace dovrenik
