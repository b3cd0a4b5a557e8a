// Capture under a headless sway with two outputs (1920×1080 at the origin, 1366×768 to
// its right), beside grim capturing the same outputs: the full screen (the output at the
// origin), the second output through a desktop rectangle, one point of it (what GET_COLOR
// costs), the full screen as the PNG that capture_screen_base64 and the MCP tool answer,
// and how long a stop takes to end a script run whose capture waits on a compositor
// that has stopped answering. grim is timed as a program started per capture, writing
// PPM (its fastest form) and PNG.

#include <benchmark/benchmark.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

// The headless sway of the capture tests, with grim and swaymsg beside it.
#include "../tests/platform/capture/headless_sway.hpp"
#include "engine/image/screen_capture.hpp"
#include "platform/capture/wayland_capture.hpp"
#include "script/parser.hpp"
#include "script/script_desktop.hpp"
#include "script/script_runner.hpp"
#include "service/screen_image.hpp"

namespace {

using dovrenik::capture::testing::find_program;
using dovrenik::capture::testing::HeadlessSway;
using dovrenik::capture::testing::run_and_wait;

HeadlessSway* sway = nullptr;

std::unique_ptr<dovrenik::CaptureLayer> layer() {
    return dovrenik::capture::make_wayland_capture(sway->socket().string());
}

void full_screen(benchmark::State& state) {
    auto capture = layer();
    for (auto _ : state) {
        auto image = dovrenik::capture_full_screen(*capture);
        if (!image.ok()) {
            state.SkipWithError(image.error().message.c_str());
            break;
        }
        benchmark::DoNotOptimize(image->pixels.data());
    }
}

void second_output(benchmark::State& state) {
    auto capture = layer();
    for (auto _ : state) {
        auto image = dovrenik::capture_region(*capture, 1920, 0, 1366, 768);
        if (!image.ok() || image->width != 1366) {
            state.SkipWithError("the second output was not captured whole");
            break;
        }
        benchmark::DoNotOptimize(image->pixels.data());
    }
}

void one_point(benchmark::State& state) {
    auto capture = layer();
    for (auto _ : state) {
        auto image = dovrenik::capture_region(*capture, 2500, 400, 1, 1);
        if (!image.ok()) {
            state.SkipWithError(image.error().message.c_str());
            break;
        }
        benchmark::DoNotOptimize(image->pixels.data());
    }
}

void full_screen_png(benchmark::State& state) {
    auto capture = layer();
    for (auto _ : state) {
        auto text = dovrenik::capture_full_screen_png_base64(*capture);
        if (!text.ok()) {
            state.SkipWithError(text.error().message.c_str());
            break;
        }
        benchmark::DoNotOptimize(text->data());
    }
}

void grim(benchmark::State& state, const std::string& output, const std::string& type) {
    const std::string shot = "/tmp/dovrenik-bench-grim." + type;
    const std::string runtime = sway->socket().parent_path().string();
    for (auto _ : state) {
        const int status = run_and_wait({find_program("env"), "XDG_RUNTIME_DIR=" + runtime,
                                         "WAYLAND_DISPLAY=" + sway->socket().string(),
                                         find_program("grim"), "-t", type, "-o", output, shot});
        if (status != 0) {
            state.SkipWithError("grim failed");
            break;
        }
    }
    std::remove(shot.c_str());
}

// A run blocked in GET_COLOR on a stopped compositor; the time from the stop to the
// run's end.
void stop_while_a_capture_waits(benchmark::State& state) {
    dovrenik::ScriptRunner runner;
    auto desktop = std::make_shared<dovrenik::ScriptDesktop>();
    desktop->screen = layer();
    runner.set_desktop(desktop);
    kill(sway->pid(), SIGSTOP);
    for (auto _ : state) {
        std::mutex mutex;
        std::condition_variable changed;
        bool started = false, ended = false;
        dovrenik::ScriptRunCallbacks callbacks;
        callbacks.progress = [&](std::uint64_t, std::uint64_t) {
            std::lock_guard lock(mutex);
            started = true;
            changed.notify_all();
        };
        callbacks.stopped = [&] {
            std::lock_guard lock(mutex);
            ended = true;
            changed.notify_all();
        };
        runner.run(dovrenik::parse("GET_COLOR r g b 5 5").take_statements(), 1, 1, callbacks);
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return started; });
        lock.unlock();
        // Well inside the capture's wait by now.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const auto stop = std::chrono::steady_clock::now();
        runner.flags().request_stop();
        lock.lock();
        changed.wait(lock, [&] { return ended; });
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - stop).count());
    }
    kill(sway->pid(), SIGCONT);
}

}  // namespace

BENCHMARK(full_screen)
    ->Name("dovrenik full screen (1920x1080 output)")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(grim, origin_ppm, "HEADLESS-1", "ppm")
    ->Name("grim -t ppm -o HEADLESS-1 (1920x1080)")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(second_output)
    ->Name("dovrenik second output (1366x768)")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(grim, second_ppm, "HEADLESS-2", "ppm")
    ->Name("grim -t ppm -o HEADLESS-2 (1366x768)")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(one_point)
    ->Name("dovrenik one point of the second output")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(full_screen_png)
    ->Name("dovrenik full screen as PNG in Base64")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(grim, origin_png, "HEADLESS-1", "png")
    ->Name("grim -t png -o HEADLESS-1")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(stop_while_a_capture_waits)
    ->Name("stop to end of a run whose capture waits on a stopped compositor")
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5);

int main(int argc, char** argv) {
    if (!HeadlessSway::installed()) {
        std::printf("wayland_capture_bench: skipped, sway, swaybg, swaymsg or grim is missing\n");
        return 0;
    }
    HeadlessSway compositor;
    if (!compositor.start("output HEADLESS-1 mode 1920x1080 position 0 0\n"
                          "output HEADLESS-2 mode 1366x768 position 1920 0\n")) {
        std::fprintf(stderr, "wayland_capture_bench: headless sway did not start\n");
        return 1;
    }
    sway = &compositor;
    // The picture is drawn before the first capture: wait until the origin shows its frame.
    auto capture = layer();
    for (int attempt = 0; attempt < 600; ++attempt) {
        auto pixel = dovrenik::capture_region(*capture, 4, 4, 1, 1);
        if (pixel.ok() && pixel->pixels.size() >= 3 &&
            pixel->pixels[0] == dovrenik::capture::testing::frame_red &&
            pixel->pixels[1] == dovrenik::capture::testing::frame_green) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
