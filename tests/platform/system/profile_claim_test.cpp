#include "platform/system/profile_claim.hpp"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "common/unique_fd.hpp"

#include "platform/system/termination_signals.hpp"

namespace dovrenik {
namespace {

using namespace std::chrono_literals;

class ScratchFolder {
  public:
    ScratchFolder() {
        char pattern[] = "/tmp/profile-claim-XXXXXX";
        path_ = ::mkdtemp(pattern);
    }
    ~ScratchFolder() { std::filesystem::remove_all(path_); }
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

ProfileClaim claim(const std::filesystem::path& folder) {
    auto claimed = ProfileClaim::try_claim(folder);
    EXPECT_TRUE(claimed.ok()) << (claimed.ok() ? "" : claimed.error().message);
    return std::move(claimed).value();
}

// A folder path short enough for a socket address, and one far too long for it.
class ProfileClaimTest : public ::testing::TestWithParam<std::string> {};

TEST_P(ProfileClaimTest, TheFirstClaimHoldsAndAnswersLaterOnesUntilItGoes) {
    ScratchFolder scratch;
    const auto folder = scratch.path() / GetParam() / "dovrenik";

    std::optional<ProfileClaim> first(claim(folder));
    ASSERT_TRUE(first->holds());
    EXPECT_EQ(first->holder_pid(), ::getpid());
    // Before the holder serves, a later start learns that nobody answers yet.
    ProfileClaim second = claim(folder);
    EXPECT_FALSE(second.holds());
    EXPECT_EQ(second.holder_pid(), ::getpid());
    EXPECT_FALSE(second.ask_holder("raise", 1s).ok());

    ASSERT_TRUE(
        first
            ->serve_requests([](std::string_view request) { return "got " + std::string(request); })
            .ok());
    auto answer = second.ask_holder("raise", 5s);
    ASSERT_TRUE(answer.ok()) << answer.error().message;
    EXPECT_EQ(*answer, "got raise");
    EXPECT_FALSE(second.serve_requests([](std::string_view) { return std::string(); }).ok());

    // The holder's end frees the profile for the next start.
    first.reset();
    EXPECT_FALSE(second.ask_holder("raise", 1s).ok());
    EXPECT_TRUE(claim(folder).holds());
}

INSTANTIATE_TEST_SUITE_P(FolderLengths, ProfileClaimTest,
                         ::testing::Values("short", std::string(120, 'x')));

TEST(ProfileClaim, AHolderThatWasKilledLeavesTheProfileFreeAndItsSocketIsReplaced) {
    ScratchFolder scratch;
    const auto folder = scratch.path() / "dovrenik";
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t holder = ::fork();
    if (holder == 0) {
        auto claimed = ProfileClaim::try_claim(folder);
        if (!claimed.ok() || !claimed->holds()) ::_exit(1);
        if (!claimed->serve_requests([](std::string_view) { return std::string("child"); }).ok())
            ::_exit(1);
        const char byte = 1;
        (void)!::write(ready[1], &byte, 1);
        ::pause();
        ::_exit(0);
    }
    ::close(ready[1]);
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1) << "the child did not come to hold the profile";
    ::close(ready[0]);
    ProfileClaim waiting = claim(folder);
    EXPECT_FALSE(waiting.holds());
    EXPECT_EQ(waiting.holder_pid(), holder);
    auto answer = waiting.ask_holder("raise", 5s);
    ASSERT_TRUE(answer.ok()) << answer.error().message;
    EXPECT_EQ(*answer, "child");
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    ASSERT_TRUE(std::filesystem::exists(folder / "instance.sock"));

    ProfileClaim next = claim(folder);
    ASSERT_TRUE(next.holds());
    ASSERT_TRUE(next.serve_requests([](std::string_view) { return std::string("next"); }).ok());
    answer = claim(folder).ask_holder("raise", 5s);
    ASSERT_TRUE(answer.ok()) << answer.error().message;
    EXPECT_EQ(*answer, "next");
}

// A raw connection to the holder's socket, as any local process may open one.
UniqueFd connect_to(const std::filesystem::path& folder) {
    UniqueFd connection(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = (folder / "instance.sock").string();
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (::connect(connection.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) !=
        0) {
        return {};
    }
    return connection;
}

// What the holder sends on `connection` until it closes it; none when it has not closed
// it within a bound (a hang, not a measure).
std::optional<std::string> read_until_closed(int connection) {
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd entry{connection, POLLIN, 0};
        if (::poll(&entry, 1, 100) <= 0) continue;
        char buffer[64];
        const ssize_t count = ::recv(connection, buffer, sizeof buffer, 0);
        if (count <= 0) return text;
        text.append(buffer, static_cast<std::size_t>(count));
    }
    return std::nullopt;
}

sockaddr_un socket_address_in(const std::filesystem::path& folder) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = (folder / "instance.sock").string();
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    return address;
}

// Another process, until it is killed: one connection that sends its line a byte every
// 50 ms, and connections made and dropped as fast as it can. System calls only: it is
// the child of a process with threads.
[[noreturn]] void jam_from_another_process(const sockaddr_un& address, int ready) {
    const auto* raw = reinterpret_cast<const sockaddr*>(&address);
    const int trickle = ::socket(AF_UNIX, SOCK_STREAM, 0);
    (void)!::connect(trickle, raw, sizeof address);
    const char byte = 1;
    (void)!::write(ready, &byte, 1);
    timespec last{};
    ::clock_gettime(CLOCK_MONOTONIC, &last);
    for (;;) {
        const int churn = ::socket(AF_UNIX, SOCK_STREAM, 0);
        (void)!::connect(churn, raw, sizeof address);
        ::close(churn);
        timespec now{};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        if ((now.tv_sec - last.tv_sec) * 1000 + (now.tv_nsec - last.tv_nsec) / 1'000'000 >= 50) {
            (void)::send(trickle, "r", 1, MSG_NOSIGNAL);
            last = now;
        }
    }
}

// A peer that sends a request a byte at a time, a process that floods connections, and a
// crowd of connections that send nothing: none of them keeps a later start from its
// answer, and the silent ones are each closed, without being waited for one by one.
TEST(ProfileClaim, NoPeerDelaysTheAnswerToAnother) {
    ScratchFolder scratch;
    const auto folder = scratch.path() / "dovrenik";
    ProfileClaim holder = claim(folder);
    ASSERT_TRUE(
        holder
            .serve_requests([](std::string_view request) { return "got " + std::string(request); })
            .ok());

    std::vector<UniqueFd> silent;
    for (int index = 0; index < 64; ++index) silent.push_back(connect_to(folder));
    const sockaddr_un address = socket_address_in(folder);
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t jammer = ::fork();
    if (jammer == 0) jam_from_another_process(address, ready[1]);
    ::close(ready[1]);
    char byte = 0;
    const bool jamming = ::read(ready[0], &byte, 1) == 1;
    ::close(ready[0]);

    auto answer = claim(folder).ask_holder("raise", 5s);
    ::kill(jammer, SIGKILL);
    ::waitpid(jammer, nullptr, 0);
    ASSERT_TRUE(jamming);
    ASSERT_TRUE(answer.ok()) << answer.error().message;
    EXPECT_EQ(*answer, "got raise");
    for (const UniqueFd& connection : silent) {
        ASSERT_TRUE(connection.valid());
        EXPECT_EQ(read_until_closed(connection.get()), std::optional<std::string>(""));
    }
}

// A line must come whole within its patience and be at most 256 bytes; otherwise the
// connection is closed without an answer.
TEST(ProfileClaim, ALineTooSlowOrTooLongIsClosedUnanswered) {
    ScratchFolder scratch;
    const auto folder = scratch.path() / "dovrenik";
    ProfileClaim holder = claim(folder);
    ASSERT_TRUE(holder.serve_requests([](std::string_view) { return std::string("answer"); }).ok());

    struct Case {
        const char* name;
        std::string sent;
        const char* answer;
    };
    const Case cases[] = {
        {"a line that never ends", "raise", ""},
        {"257 bytes", std::string(257, 'x') + "\n", ""},
        {"256 bytes", std::string(256, 'x') + "\n", "answer\n"},
        {"a line ended by the end of sending", "raise", "answer\n"},
    };
    for (const Case& test_case : cases) {
        UniqueFd connection = connect_to(folder);
        ASSERT_TRUE(connection.valid()) << test_case.name;
        ASSERT_EQ(
            ::send(connection.get(), test_case.sent.data(), test_case.sent.size(), MSG_NOSIGNAL),
            static_cast<ssize_t>(test_case.sent.size()));
        if (std::string_view(test_case.name) == "a line ended by the end of sending") {
            ::shutdown(connection.get(), SHUT_WR);
        }
        EXPECT_EQ(read_until_closed(connection.get()), std::optional<std::string>(test_case.answer))
            << test_case.name;
    }
}

// Answers that take their time run side by side up to a bound; a request beyond it is
// answered "busy" at once rather than queued behind them.
TEST(ProfileClaim, AnswersRunSideBySideUpToABoundAndTheRestAreBusy) {
    ScratchFolder scratch;
    const auto folder = scratch.path() / "dovrenik";
    ProfileClaim holder = claim(folder);
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> answering{0};
    ASSERT_TRUE(holder
                    .serve_requests([&](std::string_view request) {
                        answering.fetch_add(1);
                        released.wait();
                        return std::string(request);
                    })
                    .ok());
    std::vector<std::future<Result<std::string>>> slow;
    for (int index = 0; index < 4; ++index) {
        slow.push_back(std::async(std::launch::async, [&folder, index] {
            return claim(folder).ask_holder("slow " + std::to_string(index), 60s);
        }));
    }
    const auto deadline = std::chrono::steady_clock::now() + 60s;  // a bound for a hang
    while (answering.load() < 4 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(5ms);
    }
    ASSERT_EQ(answering.load(), 4);

    auto beyond = claim(folder).ask_holder("one more", 60s);
    ASSERT_TRUE(beyond.ok()) << beyond.error().message;
    EXPECT_EQ(*beyond, "busy");
    release.set_value();
    for (int index = 0; index < 4; ++index) {
        auto answer = slow[static_cast<std::size_t>(index)].get();
        ASSERT_TRUE(answer.ok()) << answer.error().message;
        EXPECT_EQ(*answer, "slow " + std::to_string(index));
    }
}

// At the end of the process the socket file goes at once and no later start reaches the
// holder, while the lock stays held until the process ends.
TEST(ProfileClaim, AWithdrawnHolderLeavesNoSocketAndKeepsTheLock) {
    ScratchFolder scratch;
    const auto folder = scratch.path() / "dovrenik";
    ProfileClaim holder = claim(folder);
    ASSERT_TRUE(holder.serve_requests([](std::string_view) { return std::string("here"); }).ok());
    ASSERT_TRUE(std::filesystem::exists(folder / "instance.sock"));

    holder.withdraw();
    EXPECT_FALSE(std::filesystem::exists(folder / "instance.sock"));
    EXPECT_TRUE(std::filesystem::exists(folder / "instance.lock"));
    ProfileClaim later = claim(folder);
    EXPECT_FALSE(later.holds());
    EXPECT_FALSE(later.ask_holder("raise", 1s).ok());
    EXPECT_FALSE(holder.serve_requests([](std::string_view) { return std::string(); }).ok());
}

// The first signal reaches the handler on its own thread; a second one ends the process
// at once with the signal's default action, however long the handler takes.
TEST(TerminationSignals, TheFirstSignalIsHandledAndASecondEndsTheProcessAtOnce) {
    for (int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
        int handled[2];
        ASSERT_EQ(::pipe(handled), 0);
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(handled[0]);
            handle_termination_signals([&](int received) {
                const char byte = static_cast<char>(received);
                (void)!::write(handled[1], &byte, 1);
                ::pause();  // a clean exit that never ends
            });
            const char ready = 0;
            (void)!::write(handled[1], &ready, 1);
            for (;;) ::pause();
        }
        ::close(handled[1]);
        char byte = 1;
        ASSERT_EQ(::read(handled[0], &byte, 1), 1);
        ASSERT_EQ(byte, 0);
        ::kill(child, signal_number);
        ASSERT_EQ(::read(handled[0], &byte, 1), 1);
        EXPECT_EQ(byte, signal_number);
        int status = 0;
        EXPECT_EQ(::waitpid(child, &status, WNOHANG), 0) << "the first signal is handled";
        ::kill(child, signal_number);
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status)) << signal_number;
        if (WIFSIGNALED(status)) {
            EXPECT_EQ(WTERMSIG(status), signal_number);
        }
        ::close(handled[0]);
    }
}

}  // namespace
}  // namespace dovrenik
