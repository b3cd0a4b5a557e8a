#include "platform/system/profile_claim.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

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
        if (WIFSIGNALED(status)) EXPECT_EQ(WTERMSIG(status), signal_number);
        ::close(handled[0]);
    }
}

}  // namespace
}  // namespace dovrenik
