#pragma once
// A headless sway with two outputs (HEADLESS-1 and HEADLESS-2, listed in that order) for
// the capture tests, started as nobody when the tests run as root (sway refuses root),
// with `grim` to cross-check what it shows and `swaymsg` to lay its outputs out. Each
// output shows `picture` stretched over it (through swaybg) inside a magenta frame, by
// which a test knows the picture is drawn.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/image/png_image.hpp"
#include "engine/image/rgba_image.hpp"

extern char** environ;

namespace dovrenik::capture::testing {

namespace fs = std::filesystem;

inline std::string find_program(const std::string& name) {
    for (const char* folder : {"/usr/bin", "/usr/local/bin", "/bin"}) {
        const fs::path candidate = fs::path(folder) / name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return {};
}

inline pid_t spawn_quietly(const std::vector<std::string>& arguments) {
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

inline int run_and_wait(const std::vector<std::string>& arguments) {
    const pid_t pid = spawn_quietly(arguments);
    if (pid < 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline std::vector<std::uint8_t> read_bytes(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

constexpr std::uint8_t frame_red = 255, frame_green = 0, frame_blue = 255;
constexpr std::uint32_t picture_width = 640, picture_height = 480, frame_width = 24;

// Blocks of pseudo-random colours with a gradient across them, so that a picture turned,
// mirrored or cut in the wrong place never matches, and a small cut of it is found in
// one place only.
inline RgbaImage test_picture() {
    RgbaImage picture{{}, picture_width, picture_height};
    picture.pixels.reserve(std::size_t{picture_width} * picture_height * 4);
    for (std::uint32_t y = 0; y < picture_height; ++y) {
        for (std::uint32_t x = 0; x < picture_width; ++x) {
            const bool frame = x < frame_width || y < frame_width ||
                               x >= picture_width - frame_width ||
                               y >= picture_height - frame_width;
            if (frame) {
                picture.pixels.insert(picture.pixels.end(),
                                      {frame_red, frame_green, frame_blue, 255});
                continue;
            }
            std::uint32_t block = (x / 8) * 7919 + (y / 8) * 104729;
            block ^= block >> 13;
            block *= 0x5bd1e995;
            block ^= block >> 15;
            picture.pixels.insert(picture.pixels.end(),
                                  {static_cast<std::uint8_t>(block),
                                   static_cast<std::uint8_t>(x * 255 / picture_width),
                                   static_cast<std::uint8_t>(block >> 8), 255});
        }
    }
    return picture;
}

class HeadlessSway {
  public:
    HeadlessSway() = default;
    HeadlessSway(const HeadlessSway&) = delete;
    HeadlessSway& operator=(const HeadlessSway&) = delete;
    ~HeadlessSway() { stop(); }

    static bool installed() {
        return !find_program("sway").empty() && !find_program("grim").empty() &&
               !find_program("setpriv").empty() && !find_program("swaybg").empty() &&
               !find_program("swaymsg").empty();
    }

    // False when sway did not come up; `config` is added to the configuration.
    bool start(const std::string& config) {
        char pattern[] = "/tmp/dovrenik-sway-XXXXXX";
        if (!mkdtemp(pattern)) return false;
        runtime_ = pattern;
        const bool root = geteuid() == 0;
        const RgbaImage picture = test_picture();
        auto png = encode_png(picture.pixels, picture.width, picture.height, PngCompression::Fast);
        if (!png.ok()) return false;
        std::ofstream(runtime_ / "picture.png", std::ios::binary)
            .write(reinterpret_cast<const char*>(png->data()),
                   static_cast<std::streamsize>(png->size()));
        std::ofstream(runtime_ / "config")
            << "xwayland disable\n"
            << "output * bg " << (runtime_ / "picture.png").string() << " stretch\n"
            << config;
        // A test that dies without its destructors takes its compositor with it.
        std::vector<std::string> command = {find_program("setpriv"), "--pdeathsig=TERM"};
        if (root) {
            for (const char* name : {"", "/picture.png", "/config"}) {
                if (chown((runtime_.string() + name).c_str(), 65534, 65534) != 0) return false;
            }
            chmod(runtime_.c_str(), 0700);
            command.insert(command.end(), {"--reuid=nobody", "--regid=nogroup", "--clear-groups"});
        }
        const std::string home = runtime_.string();
        const std::vector<std::string> with_environment = {find_program("env"),
                                                           "HOME=" + home,
                                                           "XDG_RUNTIME_DIR=" + home,
                                                           "WLR_BACKENDS=headless",
                                                           "WLR_HEADLESS_OUTPUTS=2",
                                                           "WLR_LIBINPUT_NO_DEVICES=1",
                                                           "WAYLAND_DISPLAY=",
                                                           "DISPLAY=",
                                                           find_program("sway"),
                                                           "-c",
                                                           (runtime_ / "config").string()};
        command.insert(command.end(), with_environment.begin(), with_environment.end());
        pid_ = spawn_quietly(command);
        if (pid_ < 0) return false;
        // Bounds for a compositor that never comes, not for its speed.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline && (socket_.empty() || ipc_.empty())) {
            std::error_code error;
            for (const auto& entry : fs::directory_iterator(runtime_, error)) {
                const std::string name = entry.path().filename();
                if (name.rfind("wayland-", 0) == 0 && entry.path().extension() != ".lock") {
                    socket_ = entry.path();
                }
                if (name.rfind("sway-ipc.", 0) == 0) ipc_ = entry.path();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        // Its sockets are there before sway runs its event loop, and a SIGTERM that comes
        // in between is lost: sway would outlive a suite that ends at once. An answer over
        // its IPC socket comes from the loop.
        return !socket_.empty() && !ipc_.empty() && message({"-t", "get_version"});
    }

    void stop() {
        if (pid_ > 0) {
            kill(pid_, SIGCONT);
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
        if (!runtime_.empty()) {
            std::error_code error;
            fs::remove_all(runtime_, error);
            runtime_.clear();
        }
    }

    const fs::path& socket() const { return socket_; }
    pid_t pid() const { return pid_; }

    // swaymsg with these arguments; true when it succeeded.
    bool message(const std::vector<std::string>& arguments) const {
        std::vector<std::string> command = {find_program("env"), "SWAYSOCK=" + ipc_.string(),
                                            find_program("swaymsg")};
        command.insert(command.end(), arguments.begin(), arguments.end());
        return run_and_wait(command) == 0;
    }

    // What grim captures of one output, or none.
    std::optional<RgbaImage> grim(const std::string& output) const {
        const fs::path shot =
            runtime_.parent_path() / (runtime_.filename().string() + "-" + output + ".png");
        const int status =
            run_and_wait({find_program("env"), "XDG_RUNTIME_DIR=" + runtime_.string(),
                          "WAYLAND_DISPLAY=" + socket_.string(), find_program("grim"), "-t", "png",
                          "-o", output, shot.string()});
        const std::vector<std::uint8_t> bytes = read_bytes(shot);
        fs::remove(shot);
        if (status != 0) return std::nullopt;
        auto decoded = decode_png(bytes);
        if (!decoded.ok()) return std::nullopt;
        return std::move(decoded).value();
    }

  private:
    fs::path runtime_;
    fs::path socket_;
    fs::path ipc_;
    pid_t pid_ = -1;
};

}  // namespace dovrenik::capture::testing
