// The application's start beside other local processes and under signals: a peer that
// jams the holder's socket delays no later start, a later start whose holder never
// answers opens no second window, and a signal at any point of the start ends the
// process with status 0 and nothing left behind.

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "common/unique_fd.hpp"
// Last, so that Xlib's macros cannot reach the headers above.
#include "lifecycle_support.hpp"

namespace dovrenik {
namespace {

using namespace lifecycle_test;

std::filesystem::path profile_folder(const Profile& profile) { return profile.config / "dovrenik"; }

UniqueFd unix_socket_at(const std::filesystem::path& path, bool listen_on_it) {
    UniqueFd socket_fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    const auto* raw = reinterpret_cast<const sockaddr*>(&address);
    const bool ready = listen_on_it ? ::bind(socket_fd.get(), raw, sizeof address) == 0 &&
                                          ::listen(socket_fd.get(), 16) == 0
                                    : ::connect(socket_fd.get(), raw, sizeof address) == 0;
    return ready ? std::move(socket_fd) : UniqueFd();
}

// A holder that never answers: it keeps the profile's lock and listens on its socket,
// takes the connections of later starts and says nothing back.
class SilentHolder {
  public:
    explicit SilentHolder(const std::filesystem::path& folder) {
        std::filesystem::create_directories(folder);
        lock_ = UniqueFd(
            ::open((folder / "instance.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
        locked_ = lock_.valid() && ::flock(lock_.get(), LOCK_EX | LOCK_NB) == 0;
        listening_ = unix_socket_at(folder / "instance.sock", true);
    }
    bool ready() const { return locked_ && listening_.valid(); }
    // True once a later start has connected; a bound for a hang, not a measure.
    bool wait_for_asker() {
        pollfd entry{listening_.get(), POLLIN, 0};
        if (::poll(&entry, 1, 90'000) <= 0) return false;
        askers_.emplace_back(::accept4(listening_.get(), nullptr, nullptr, SOCK_CLOEXEC));
        return askers_.back().valid();
    }

  private:
    UniqueFd lock_;
    bool locked_ = false;
    UniqueFd listening_;
    std::vector<UniqueFd> askers_;
};

class AppStartTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under tests/platform/x11/run-with-x";
        ASSERT_TRUE(std::filesystem::exists(app_binary));
    }
};

// Beside a peer that sends its line a byte every 1.9 s, 64 connections that send nothing
// and a stream of connections that come and go, a second start still brings the first
// app's window to the front and ends with status 0; no second window opens.
TEST_F(AppStartTest, APeerJammingTheSocketDoesNotMakeASecondStartOpenASecondWindow) {
    const Profile profile = scratch_profile("jammed");
    give_mcp(profile, free_loopback_port());
    Child first = start_in(profile, {app_binary});
    const auto windows = wait_for_windows(first.pid(), 1);
    ASSERT_EQ(windows.size(), 1u);
    const auto socket_path = profile_folder(profile) / "instance.sock";
    ASSERT_TRUE(std::filesystem::exists(socket_path));
    // Another window in front, so that the raise shows.
    const Profile in_front = scratch_profile("in-front");
    give_mcp(in_front, free_loopback_port());
    Child other = start_in(in_front, {app_binary});
    const auto other_windows = wait_for_windows(other.pid(), 1);
    ASSERT_EQ(other_windows.size(), 1u);
    output_of({"wmctrl", "-i", "-a", other_windows[0].id});
    ASSERT_TRUE(wait_for_active(other_windows[0].id));

    std::atomic<bool> jamming{true};
    std::thread trickler([&] {
        UniqueFd connection = unix_socket_at(socket_path, false);
        for (const char byte : std::string("raise\n")) {
            if (!jamming.load() || ::send(connection.get(), &byte, 1, MSG_NOSIGNAL) != 1) return;
            for (int slice = 0; slice < 19 && jamming.load(); ++slice) {
                std::this_thread::sleep_for(100ms);
            }
        }
    });
    std::vector<UniqueFd> silent;
    for (int index = 0; index < 64; ++index) silent.push_back(unix_socket_at(socket_path, false));
    std::thread churner([&] {
        while (jamming.load()) UniqueFd connection = unix_socket_at(socket_path, false);
    });

    Child second = start_in(profile, {app_binary});
    const auto second_status = second.wait_for_exit(60s);
    const bool raised = wait_for_active(windows[0].id);
    jamming.store(false);
    churner.join();
    trickler.join();
    EXPECT_EQ(second_status, std::optional<int>(0));
    EXPECT_TRUE(raised) << "active: " << active_window();
    EXPECT_EQ(windows_of(first.pid()).size(), 1u);
    EXPECT_TRUE(running(first.pid()));
    first.stop();
    other.stop();
}

// A later start on a profile whose holder takes its connection and never answers: it may
// be an app with a window, so no second window opens; the start says so and ends with a
// status other than 0.
TEST_F(AppStartTest, ASecondStartThatCannotReachTheHolderSaysSoAndOpensNoWindow) {
    const Profile profile = scratch_profile("unreachable");
    SilentHolder holder(profile_folder(profile));
    ASSERT_TRUE(holder.ready());
    const auto errors = profile.config.parent_path() / "second.err";
    Child second =
        start_in(profile, {"sh", "-c", "exec \"$0\" 2>\"$1\"", app_binary, errors.string()});
    EXPECT_EQ(second.wait_for_exit(90s), std::optional<int>(1));
    const std::string said = read_text(errors);
    EXPECT_NE(said.find("から応答がありません。2つ目のウィンドウは開かずに終了します"),
              std::string::npos)
        << said;
    EXPECT_EQ(said.find("スケジューラとホットキーは起動しません"), std::string::npos)
        << "it ran as a guest: " << said;
}

enum class StartPoint { Claimed, Answering, WindowShown, WaitingForTheHolder };

struct StartSignalCase {
    const char* name;
    StartPoint point;
    int signal_number;
};

class StartSignalTest : public AppStartTest,
                        public ::testing::WithParamInterface<StartSignalCase> {};

bool wait_for(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + 90s;  // a bound for a hang
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

// The signal comes at a point of the start that the process shows from outside: its pid
// in the profile's lock, its socket there, its window, or its connection to a holder it
// waits for. Whatever it was doing then, it ends with status 0, holds nothing on the X
// server and leaves no socket of its own.
TEST_P(StartSignalTest, ASignalDuringTheStartEndsTheProcessWithZero) {
    const StartSignalCase& test_case = GetParam();
    const Profile profile = scratch_profile(std::string("start-") + test_case.name);
    const auto folder = profile_folder(profile);
    give_mcp(profile, free_loopback_port());
    std::optional<SilentHolder> holder;
    if (test_case.point == StartPoint::WaitingForTheHolder) {
        holder.emplace(folder);
        ASSERT_TRUE(holder->ready());
    }
    Child app = start_in(profile, {app_binary});
    ASSERT_GT(app.pid(), 0);
    const std::string pid_line = std::to_string(app.pid()) + "\n";
    switch (test_case.point) {
        case StartPoint::Claimed:
            ASSERT_TRUE(wait_for([&] {
                std::ifstream lock(folder / "instance.lock");
                const std::string text((std::istreambuf_iterator<char>(lock)), {});
                return text == pid_line;
            }));
            break;
        case StartPoint::Answering:
            ASSERT_TRUE(
                wait_for([&] { return std::filesystem::exists(folder / "instance.sock"); }));
            break;
        case StartPoint::WindowShown:
            ASSERT_EQ(wait_for_windows(app.pid(), 1).size(), 1u);
            break;
        case StartPoint::WaitingForTheHolder:
            ASSERT_TRUE(holder->wait_for_asker());
            break;
    }
    kill(app.pid(), test_case.signal_number);
    EXPECT_EQ(app.wait_for_exit(60s), std::optional<int>(0));
    EXPECT_EQ(held_input(), HeldInput{});
    if (!holder) {
        EXPECT_FALSE(std::filesystem::exists(folder / "instance.sock"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Points, StartSignalTest,
    ::testing::Values(StartSignalCase{"claimed", StartPoint::Claimed, SIGTERM},
                      StartSignalCase{"claimed_int", StartPoint::Claimed, SIGINT},
                      StartSignalCase{"answering", StartPoint::Answering, SIGHUP},
                      StartSignalCase{"window", StartPoint::WindowShown, SIGINT},
                      StartSignalCase{"waiting", StartPoint::WaitingForTheHolder, SIGTERM}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace dovrenik
