// Capture through the wlroots screen-copy path against a headless sway started for this
// test (as nobody when the test runs as root, since sway refuses root), cross-checked
// with grim when it is installed. Skipped when sway is not installed.

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "engine/image/png_image.hpp"
#include "engine/image/screen_capture.hpp"
#include "platform/capture/wayland_capture.hpp"

extern char** environ;

namespace dovrenik::capture {
namespace {

namespace fs = std::filesystem;

std::string find_program(const std::string& name) {
    for (const char* folder : {"/usr/bin", "/usr/local/bin", "/bin"}) {
        const fs::path candidate = fs::path(folder) / name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return {};
}

pid_t spawn(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return failed ? -1 : pid;
}

int run_and_wait(const std::vector<std::string>& arguments) {
    const pid_t pid = spawn(arguments);
    if (pid < 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

constexpr std::uint8_t kRed = 0x33, kGreen = 0x66, kBlue = 0x99;

class WaylandCaptureTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        const std::string sway = find_program("sway");
        if (sway.empty()) return;
        char pattern[] = "/tmp/dovrenik-sway-XXXXXX";
        if (!mkdtemp(pattern)) return;
        runtime_ = pattern;
        const bool root = geteuid() == 0;
        std::ofstream(runtime_ / "config") << "xwayland disable\n"
                                           << "output * mode 800x600\n"
                                           << "output * bg #336699 solid_color\n";
        std::vector<std::string> command;
        if (root) {
            if (chown(runtime_.c_str(), 65534, 65534) != 0) return;
            chmod(runtime_.c_str(), 0700);
            command = {find_program("setpriv"), "--reuid=nobody", "--regid=nogroup",
                       "--clear-groups"};
        }
        const std::string home = runtime_.string();
        std::vector<std::string> with_environment = {find_program("env"),
                                                     "HOME=" + home,
                                                     "XDG_RUNTIME_DIR=" + home,
                                                     "WLR_BACKENDS=headless",
                                                     "WLR_LIBINPUT_NO_DEVICES=1",
                                                     "WAYLAND_DISPLAY=",
                                                     "DISPLAY=",
                                                     sway,
                                                     "-c",
                                                     (runtime_ / "config").string()};
        command.insert(command.end(), with_environment.begin(), with_environment.end());
        sway_ = spawn(command);
        if (sway_ < 0) return;
        // Bounds for a compositor that never comes, not for its speed.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline && socket_.empty()) {
            std::error_code error;
            for (const auto& entry : fs::directory_iterator(runtime_, error)) {
                const std::string name = entry.path().filename();
                if (name.rfind("wayland-", 0) == 0 && entry.path().extension() != ".lock") {
                    socket_ = entry.path();
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (socket_.empty()) return;
        // The background client draws its first frame some time after the socket appears
        // (the compositor shows its own grey until then): wait until its colour shows.
        auto layer = make_wayland_capture(socket_.string());
        const auto drawn_by = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < drawn_by) {
            auto pixel = capture_region(*layer, 400, 300, 1, 1);
            if (pixel.ok() && pixel->pixels.size() >= 3 && pixel->pixels[0] == kRed &&
                pixel->pixels[1] == kGreen && pixel->pixels[2] == kBlue) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }

    static void TearDownTestSuite() {
        if (sway_ > 0) {
            kill(sway_, SIGTERM);
            waitpid(sway_, nullptr, 0);
        }
        if (!runtime_.empty()) {
            std::error_code error;
            fs::remove_all(runtime_, error);
        }
    }

    void SetUp() override {
        if (find_program("sway").empty()) GTEST_SKIP() << "sway is not installed";
        ASSERT_FALSE(socket_.empty()) << "headless sway did not start";
    }

    static inline fs::path runtime_;
    static inline fs::path socket_;
    static inline pid_t sway_ = -1;
};

TEST_F(WaylandCaptureTest, ListsTheHeadlessOutput) {
    auto layer = make_wayland_capture(socket_.string());
    auto monitors = layer->list_monitors();
    ASSERT_TRUE(monitors.ok()) << monitors.error().message;
    ASSERT_EQ(monitors->size(), 1u);
    EXPECT_EQ((*monitors)[0].x, 0);
    EXPECT_EQ((*monitors)[0].y, 0);
    EXPECT_EQ((*monitors)[0].width, 800u);
    EXPECT_EQ((*monitors)[0].height, 600u);
}

TEST_F(WaylandCaptureTest, CapturesThroughScreenCopy) {
    auto layer = make_wayland_capture(socket_.string());
    auto full = capture_full_screen(*layer);
    ASSERT_TRUE(full.ok()) << full.error().message;
    ASSERT_EQ(full->width, 800u);
    ASSERT_EQ(full->height, 600u);
    // The background colour, opaque, in the middle and at the corners.
    for (auto [x, y] : {std::pair{400u, 300u}, {0u, 0u}, {799u, 599u}}) {
        const std::uint8_t* p = &full->pixels[(std::size_t{y} * 800 + x) * 4];
        EXPECT_EQ(std::vector<std::uint8_t>(p, p + 4),
                  (std::vector<std::uint8_t>{kRed, kGreen, kBlue, 255}))
            << x << "," << y;
    }
    auto part = capture_region(*layer, 790, 590, 50, 50);
    ASSERT_TRUE(part.ok());
    EXPECT_EQ(part->width, 10u);
    EXPECT_EQ(part->height, 10u);

    const std::string grim = find_program("grim");
    if (grim.empty()) return;
    const fs::path shot = runtime_.parent_path() / (runtime_.filename().string() + "-grim.png");
    setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
    ASSERT_EQ(run_and_wait({find_program("env"), "WAYLAND_DISPLAY=" + socket_.string(), grim, "-t",
                            "png", shot.string()}),
              0);
    std::ifstream file(shot, std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                                          std::istreambuf_iterator<char>());
    fs::remove(shot);
    auto reference = decode_png(bytes);
    ASSERT_TRUE(reference.ok()) << reference.error().message;
    EXPECT_EQ(reference->width, full->width);
    EXPECT_EQ(reference->height, full->height);
    EXPECT_TRUE(reference->pixels == full->pixels);
}

TEST_F(WaylandCaptureTest, MissingCompositorFailsWithText) {
    auto layer = make_wayland_capture((runtime_ / "no-such-socket").string());
    auto image = capture_full_screen(*layer);
    ASSERT_FALSE(image.ok());
    EXPECT_EQ(image.error().message, "Wayland コンポジターに接続できません");
}

}  // namespace
}  // namespace dovrenik::capture
