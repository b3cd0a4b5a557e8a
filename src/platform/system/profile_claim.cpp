/*
 * Takes an exclusive flock on a file in the profile folder and, for the process that gets it,
 * answers requests on a Unix socket next to it. A try that finds the lock taken still yields a
 * claim, one that carries the pid read from the lock file and can put a question to the holder.
 * Asking means one connection, one line sent and one line read back. Serving and withdrawing share
 * a mutex and two flags, so that once a claim is withdrawn no socket file is made again.
 */
#include "platform/system/profile_claim.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "common/unique_fd.hpp"
#include "platform/system/line_request_server.hpp"
#include "storage/storage_paths.hpp"

namespace dovrenik {
namespace {

constexpr const char* lock_file_name = "instance.lock";
constexpr const char* socket_file_name = "instance.sock";
constexpr std::size_t longest_answer = 256;
constexpr int listen_backlog = 64;

Error system_error(int error_number) { return make_error(std::strerror(error_number)); }

// The socket's address; a folder path too long for one is reached through the open folder
// descriptor instead.
Result<sockaddr_un> socket_address(const std::filesystem::path& folder, int folder_descriptor) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::string path = (folder / socket_file_name).string();
    // The comparison keeps one byte for the terminating zero: where sun_path has 108 bytes, as on
    // Linux, a path of 107 characters is used as it is, and one of 108 becomes something like
    // /proc/self/fd/7/instance.sock.
    if (path.size() >= sizeof address.sun_path) {
        path = fmt::format("/proc/self/fd/{}/{}", folder_descriptor, socket_file_name);
    }
    if (path.size() >= sizeof address.sun_path) return make_error("socket path too long");
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return address;
}

int milliseconds_until(std::chrono::steady_clock::time_point deadline) {
    // Rounded up, so that 0.4 ms left gives a wait of 1 ms rather than a poll that returns at
    // once. A deadline already past gives 0, with which poll still reports data that has arrived.
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return static_cast<int>(std::max<std::chrono::milliseconds::rep>(0, left.count()));
}

// The holder's one line without its end, whole before the deadline; none when it sent
// none in time.
std::optional<std::string> read_answer(int descriptor,
                                       std::chrono::steady_clock::time_point deadline) {
    std::string line;
    char buffer[64];
    // The length is checked before each read, not after: a line of 256 bytes still gets one more
    // chunk of up to 64, and an end of line in that chunk is accepted. Beyond that, the answer
    // counts as none.
    while (line.size() <= longest_answer) {
        pollfd entry{descriptor, POLLIN, 0};
        const int ready = ::poll(&entry, 1, milliseconds_until(deadline));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return std::nullopt;
        const ssize_t count = ::recv(descriptor, buffer, sizeof buffer, 0);
        if (count < 0 && errno == EINTR) continue;
        // A connection that closes or fails after some text yields that text, even without its end
        // of line.
        if (count <= 0) return line.empty() ? std::nullopt : std::optional(line);
        line.append(buffer, static_cast<std::size_t>(count));
        if (const auto end = line.find('\n'); end != std::string::npos) return line.substr(0, end);
    }
    return std::nullopt;
}

// Gives up silently on a failed send; ask_holder then learns of it from the missing answer.
// MSG_NOSIGNAL turns a vanished reader into an error return instead of a SIGPIPE.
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

// Reads at most 31 bytes, so the zeroed buffer stays terminated; strtol stops at the newline. An
// empty file or one without a leading number gives 0, the value for an unknown holder.
pid_t read_pid(int lock_descriptor) {
    char text[32] = {};
    const ssize_t count = ::pread(lock_descriptor, text, sizeof text - 1, 0);
    if (count <= 0) return 0;
    return static_cast<pid_t>(std::strtol(text, nullptr, 10));
}

}  // namespace

struct ProfileClaim::Impl {
    std::filesystem::path folder;
    // Both descriptors stay -1 until opened, so an early return from try_claim can destroy a
    // half-filled Impl.
    int folder_descriptor = -1;
    int lock_descriptor = -1;
    bool holds = false;
    pid_t holder = 0;
    // Guards the socket file between the serving and its withdrawal, which may come from
    // another thread (a signal's) at any moment.
    std::mutex socket_mutex;
    // True only after our own bind made the file, so a claim that does not hold the lock never
    // unlinks the holder's socket.
    bool socket_made = false;
    // Never goes back to false; serve_requests refuses from then on.
    bool withdrawn = false;
    std::unique_ptr<LineRequestServer> server;

    ~Impl() {
        // The order matters: the socket file is removed while the lock is still held. Were the
        // lock closed first, a new holder could bind its socket and have it unlinked here. The
        // folder descriptor goes last because the unlink needs it.
        server.reset();
        withdraw();
        if (lock_descriptor >= 0) ::close(lock_descriptor);
        if (folder_descriptor >= 0) ::close(folder_descriptor);
    }

    void withdraw() {
        std::lock_guard lock(socket_mutex);
        withdrawn = true;
        if (socket_made) (void)::unlinkat(folder_descriptor, socket_file_name, 0);
        socket_made = false;
    }
};

ProfileClaim::ProfileClaim(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defaulted here because unique_ptr needs the complete Impl to destroy it. A moved-from claim has
// no Impl, so it may only be destroyed or assigned to.
ProfileClaim::ProfileClaim(ProfileClaim&&) noexcept = default;
ProfileClaim& ProfileClaim::operator=(ProfileClaim&&) noexcept = default;
ProfileClaim::~ProfileClaim() = default;

Result<ProfileClaim> ProfileClaim::try_claim(const std::filesystem::path& folder) {
    TRY_STATUS(storage_paths::create_folders(folder, folder));
    auto impl = std::make_unique<Impl>();
    impl->folder = folder;
    impl->folder_descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (impl->folder_descriptor < 0) return system_error(errno);
    // Opened without O_TRUNC, since the file may carry the pid of a living holder; it is emptied
    // only once the lock is ours.
    impl->lock_descriptor = ::openat(impl->folder_descriptor, lock_file_name,
                                     O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (impl->lock_descriptor < 0) return system_error(errno);
    int locked = 0;
    while ((locked = ::flock(impl->lock_descriptor, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    // A lock held elsewhere is not an error: the claim is returned with `holds` false. The pid is
    // only information, the lock alone decides, so a failed write is ignored. A process that looks
    // between the truncation and the write reads 0.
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
    // Held until the server has started, so a withdrawal from another thread comes either before,
    // and is seen in `withdrawn`, or after, and finds the socket file to remove.
    std::lock_guard lock(impl_->socket_mutex);
    if (impl_->withdrawn) return make_error("the process is ending");
    if (impl_->server) return make_error("already serving");
    const sockaddr_un address = TRY(socket_address(impl_->folder, impl_->folder_descriptor));
    // Left by a holder that was killed: nobody listens on it, and this process holds the lock.
    (void)::unlinkat(impl_->folder_descriptor, socket_file_name, 0);
    UniqueFd listening(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!listening.valid()) return system_error(errno);
    if (::bind(listening.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        return system_error(errno);
    }
    // Set straight after the bind, so that the file is still removed by withdraw if a later step
    // fails.
    impl_->socket_made = true;
    (void)!::fchmodat(impl_->folder_descriptor, socket_file_name, 0600, 0);
    // Comes after the mode change: until listen is called, a connect to the bound socket is
    // refused, and ask_holder reports an error.
    if (::listen(listening.get(), listen_backlog) != 0) return system_error(errno);
    impl_->server = TRY(LineRequestServer::start(std::move(listening), std::move(answer)));
    return {};
}

void ProfileClaim::withdraw() { impl_->withdraw(); }

Result<std::string> ProfileClaim::ask_holder(std::string_view request,
                                             std::chrono::milliseconds patience) const {
    // Fixed before connecting, so time spent on the connection and the send shortens the wait for
    // the answer.
    const auto deadline = std::chrono::steady_clock::now() + patience;
    const sockaddr_un address = TRY(socket_address(impl_->folder, impl_->folder_descriptor));
    UniqueFd connection(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!connection.valid()) return system_error(errno);
    // A holder whose queue of connections is full makes the connection wait; not longer
    // than the patience.
    const timeval bound{static_cast<time_t>(patience.count() / 1000),
                        static_cast<suseconds_t>(patience.count() % 1000 * 1000)};
    (void)::setsockopt(connection.get(), SOL_SOCKET, SO_SNDTIMEO, &bound, sizeof bound);
    // The send time-out bounds connect as well as the sends that follow. A patience of 2500 ms
    // becomes 2 s and 500000 µs.
    if (::connect(connection.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) !=
        0) {
        return system_error(errno);
    }
    write_all(connection.get(), std::string(request) + "\n");
    auto line = read_answer(connection.get(), deadline);
    if (!line) return make_error("the holder did not answer");
    return *line;
}

}  // namespace dovrenik
