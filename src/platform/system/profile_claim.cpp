#include "platform/system/profile_claim.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <thread>

#include <fmt/format.h>

#include "storage/storage_paths.hpp"

namespace dovrenik {
namespace {

constexpr const char* lock_file_name = "instance.lock";
constexpr const char* socket_file_name = "instance.sock";
constexpr std::size_t longest_request = 256;
constexpr int request_read_patience_ms = 2000;

Error system_error(int error_number) { return make_error(std::strerror(error_number)); }

// The socket's address; a folder path too long for one is reached through the open folder
// descriptor instead.
Result<sockaddr_un> socket_address(const std::filesystem::path& folder, int folder_descriptor) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::string path = (folder / socket_file_name).string();
    if (path.size() >= sizeof address.sun_path) {
        path = fmt::format("/proc/self/fd/{}/{}", folder_descriptor, socket_file_name);
    }
    if (path.size() >= sizeof address.sun_path) return make_error("socket path too long");
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return address;
}

bool wait_readable(int descriptor, int timeout_ms) {
    pollfd entry{descriptor, POLLIN, 0};
    int ready = 0;
    while ((ready = ::poll(&entry, 1, timeout_ms)) < 0 && errno == EINTR) {
    }
    return ready > 0;
}

// One line without its end, read within the patience; none when the peer sent none.
std::optional<std::string> read_line(int descriptor, int timeout_ms) {
    std::string line;
    char byte = 0;
    while (line.size() <= longest_request) {
        if (!wait_readable(descriptor, timeout_ms)) return std::nullopt;
        const ssize_t count = ::read(descriptor, &byte, 1);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return line.empty() ? std::nullopt : std::optional(line);
        if (byte == '\n') return line;
        line.push_back(byte);
    }
    return std::nullopt;
}

void write_all(int descriptor, const std::string& text) {
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t count =
            ::send(descriptor, text.data() + written, text.size() - written, MSG_NOSIGNAL);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return;
        written += static_cast<std::size_t>(count);
    }
}

bool same_user(int connection) {
    ucred peer{};
    socklen_t length = sizeof peer;
    return ::getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 &&
           peer.uid == ::getuid();
}

pid_t read_pid(int lock_descriptor) {
    char text[32] = {};
    const ssize_t count = ::pread(lock_descriptor, text, sizeof text - 1, 0);
    if (count <= 0) return 0;
    return static_cast<pid_t>(std::strtol(text, nullptr, 10));
}

}  // namespace

struct ProfileClaim::Impl {
    std::filesystem::path folder;
    int folder_descriptor = -1;
    int lock_descriptor = -1;
    bool holds = false;
    pid_t holder = 0;
    int listening = -1;
    int stop_pipe[2] = {-1, -1};
    std::thread server;

    ~Impl() {
        if (server.joinable()) {
            const char byte = 0;
            (void)!::write(stop_pipe[1], &byte, 1);
            server.join();
        }
        if (listening >= 0) {
            ::close(listening);
            (void)::unlinkat(folder_descriptor, socket_file_name, 0);
        }
        for (int end : stop_pipe) {
            if (end >= 0) ::close(end);
        }
        if (lock_descriptor >= 0) ::close(lock_descriptor);
        if (folder_descriptor >= 0) ::close(folder_descriptor);
    }

    void serve(const std::function<std::string(std::string_view)>& answer) const {
        for (;;) {
            pollfd entries[2] = {{listening, POLLIN, 0}, {stop_pipe[0], POLLIN, 0}};
            if (::poll(entries, 2, -1) < 0) {
                if (errno == EINTR) continue;
                return;
            }
            if (entries[1].revents != 0) return;
            const int connection = ::accept4(listening, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0) continue;
            if (same_user(connection)) {
                if (auto request = read_line(connection, request_read_patience_ms)) {
                    write_all(connection, answer(*request) + "\n");
                }
            }
            ::close(connection);
        }
    }
};

ProfileClaim::ProfileClaim(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
ProfileClaim::ProfileClaim(ProfileClaim&&) noexcept = default;
ProfileClaim& ProfileClaim::operator=(ProfileClaim&&) noexcept = default;
ProfileClaim::~ProfileClaim() = default;

Result<ProfileClaim> ProfileClaim::try_claim(const std::filesystem::path& folder) {
    TRY_STATUS(storage_paths::create_folders(folder, folder));
    auto impl = std::make_unique<Impl>();
    impl->folder = folder;
    impl->folder_descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (impl->folder_descriptor < 0) return system_error(errno);
    impl->lock_descriptor = ::openat(impl->folder_descriptor, lock_file_name,
                                     O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (impl->lock_descriptor < 0) return system_error(errno);
    int locked = 0;
    while ((locked = ::flock(impl->lock_descriptor, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (locked == 0) {
        impl->holds = true;
        impl->holder = ::getpid();
        const std::string pid = fmt::format("{}\n", impl->holder);
        if (::ftruncate(impl->lock_descriptor, 0) == 0) {
            (void)!::pwrite(impl->lock_descriptor, pid.data(), pid.size(), 0);
        }
    } else if (errno == EWOULDBLOCK) {
        impl->holder = read_pid(impl->lock_descriptor);
    } else {
        return system_error(errno);
    }
    return ProfileClaim(std::move(impl));
}

bool ProfileClaim::holds() const { return impl_->holds; }
const std::filesystem::path& ProfileClaim::folder() const { return impl_->folder; }
pid_t ProfileClaim::holder_pid() const { return impl_->holder; }

Status ProfileClaim::serve_requests(std::function<std::string(std::string_view request)> answer) {
    if (!impl_->holds) return make_error("the profile is held by another process");
    if (impl_->server.joinable()) return make_error("already serving");
    const sockaddr_un address = TRY(socket_address(impl_->folder, impl_->folder_descriptor));
    // Left by a holder that was killed: nobody listens on it, and this process holds the lock.
    (void)::unlinkat(impl_->folder_descriptor, socket_file_name, 0);
    const int listening = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listening < 0) return system_error(errno);
    if (::bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listening, 8) != 0) {
        const int error_number = errno;
        ::close(listening);
        return system_error(error_number);
    }
    (void)::fchmodat(impl_->folder_descriptor, socket_file_name, 0600, 0);
    if (::pipe2(impl_->stop_pipe, O_CLOEXEC) != 0) {
        const int error_number = errno;
        ::close(listening);
        return system_error(error_number);
    }
    impl_->listening = listening;
    impl_->server =
        std::thread([impl = impl_.get(), answer = std::move(answer)] { impl->serve(answer); });
    return {};
}

Result<std::string> ProfileClaim::ask_holder(std::string_view request,
                                             std::chrono::milliseconds patience) const {
    const sockaddr_un address = TRY(socket_address(impl_->folder, impl_->folder_descriptor));
    const int connection = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (connection < 0) return system_error(errno);
    if (::connect(connection, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        const int error_number = errno;
        ::close(connection);
        return system_error(error_number);
    }
    write_all(connection, std::string(request) + "\n");
    auto line = read_line(connection, static_cast<int>(patience.count()));
    ::close(connection);
    if (!line) return make_error("the holder did not answer");
    return *line;
}

}  // namespace dovrenik
