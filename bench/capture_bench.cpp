// A full capture of the screen to RGBA through MIT-SHM and through plain GetImage, the
// grab alone (the server's rows, left where it put them), straight to grey, the PNG
// encoding of such a capture and of the server's own rows, and what capture_screen_base64
// and the capture_screen tool answer (the grab, PNG and Base64), at 1920×1080 and
// 3840×2160. The root window shows a desktop-like picture, so that the
// encoder meets what a screen holds. Without a display it runs itself under
// tests/platform/x11/run-with-x once per screen size.

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_screens.hpp"
#include "common/base64.hpp"
#include "engine/image/png_image.hpp"
#include "engine/image/png_strips.hpp"
#include "engine/image/screen_capture.hpp"
#include "platform/capture/x11_capture.hpp"
#include "service/screen_image.hpp"

namespace {

using dovrenik::capture::SharedMemory;

// Draws the desktop picture on the root window, in bands small enough for one request.
bool paint_root() {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) return false;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const bench_screens::Picture picture =
        bench_screens::desktop(screen->width_in_pixels, screen->height_in_pixels);
    const xcb_gcontext_t context = xcb_generate_id(connection);
    xcb_create_gc(connection, context, screen->root, 0, nullptr);
    const std::uint32_t band = std::max<std::uint32_t>(1, 60000 / picture.width);
    std::vector<std::uint8_t> rows;
    for (std::uint32_t top = 0; top < picture.height; top += band) {
        const std::uint32_t count = std::min(band, picture.height - top);
        rows.assign(std::size_t{picture.width} * count * 4, 0);
        for (std::size_t i = 0; i < rows.size(); i += 4) {
            const std::uint8_t* pixel = &picture.rgba[std::size_t{top} * picture.width * 4 + i];
            rows[i] = pixel[2], rows[i + 1] = pixel[1], rows[i + 2] = pixel[0];
        }
        xcb_put_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, context,
                      static_cast<std::uint16_t>(picture.width), static_cast<std::uint16_t>(count),
                      0, static_cast<std::int16_t>(top), 0, screen->root_depth,
                      static_cast<std::uint32_t>(rows.size()), rows.data());
    }
    xcb_free_gc(connection, context);
    free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    xcb_disconnect(connection);
    return true;
}

void capture(benchmark::State& state, SharedMemory mode) {
    auto layer = dovrenik::capture::make_x11_capture({}, mode);
    for (auto _ : state) {
        auto image = dovrenik::capture_full_screen(*layer);
        if (!image.ok()) {
            state.SkipWithError(image.error().message.c_str());
            break;
        }
        benchmark::DoNotOptimize(image->pixels.data());
    }
}

// What FIND_IMAGE asks for: the full screen straight to grey, into a buffer kept across
// captures.
void full_screen_grey(benchmark::State& state) {
    auto layer = dovrenik::capture::make_x11_capture();
    dovrenik::GreyImage grey;
    for (auto _ : state) {
        auto captured = dovrenik::capture_full_screen_grey(*layer, grey);
        if (!captured.ok()) {
            state.SkipWithError(captured.error().message.c_str());
            break;
        }
        benchmark::DoNotOptimize(grey.pixels.data());
    }
}

void full_screen_shared_memory(benchmark::State& state) {
    capture(state, SharedMemory::UseWhenOffered);
}
void full_screen_get_image(benchmark::State& state) { capture(state, SharedMemory::Never); }

void one_pixel(benchmark::State& state) {
    auto layer = dovrenik::capture::make_x11_capture();
    for (auto _ : state) {
        auto image = dovrenik::capture_region(*layer, 500, 500, 1, 1);
        benchmark::DoNotOptimize(image);
    }
}

void full_screen_png(benchmark::State& state) {
    auto layer = dovrenik::capture::make_x11_capture();
    auto image = dovrenik::capture_full_screen(*layer);
    if (!image.ok()) {
        state.SkipWithError(image.error().message.c_str());
        return;
    }
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto png = dovrenik::encode_png(image->pixels, image->width, image->height,
                                        dovrenik::PngCompression::Fast);
        bytes = png.ok() ? png->size() : 0;
        benchmark::DoNotOptimize(png);
    }
    state.counters["png_bytes"] = static_cast<double>(bytes);
}

// The same bands on one thread: the peer that shows what the threads gain.
void full_screen_png_one_thread(benchmark::State& state) {
    auto layer = dovrenik::capture::make_x11_capture();
    auto image = dovrenik::capture_full_screen(*layer);
    if (!image.ok()) {
        state.SkipWithError(image.error().message.c_str());
        return;
    }
    for (auto _ : state) {
        auto png = dovrenik::encode_png_in_strips(image->pixels, image->width, image->height, 1);
        benchmark::DoNotOptimize(png);
    }
}

// The grab alone: the server's rows in the shared segment, converted to nothing.
void full_screen_server_rows(benchmark::State& state) {
    auto layer = dovrenik::capture::make_x11_capture();
    for (auto _ : state) {
        const std::uint8_t* seen = nullptr;
        auto read = dovrenik::read_full_screen_rows(
            *layer, [&](const dovrenik::PixelRows& rows) { seen = rows.data; });
        if (!read.ok()) {
            state.SkipWithError(read.error().message.c_str());
            break;
        }
        benchmark::DoNotOptimize(seen);
    }
}

// The PNG of the server's own rows, as capture_screen_base64 encodes them: the grab
// through MIT-SHM and the encoding, without the Base64.
void full_screen_png_from_server_rows(benchmark::State& state) {
    auto layer = dovrenik::capture::make_x11_capture();
    for (auto _ : state) {
        std::size_t bytes = 0;
        auto read = dovrenik::read_full_screen_rows(*layer, [&](const dovrenik::PixelRows& rows) {
            auto png = dovrenik::encode_png(rows, dovrenik::PngCompression::Fast);
            bytes = png.ok() ? png->size() : 0;
        });
        if (!read.ok() || bytes == 0) {
            state.SkipWithError("the capture or its encoding failed");
            break;
        }
    }
}

// The command and the tool: the grab through MIT-SHM, then PNG in Base64.
void capture_screen_base64(benchmark::State& state) {
    auto layer = dovrenik::capture::make_x11_capture();
    for (auto _ : state) {
        auto text = dovrenik::capture_full_screen_png_base64(*layer);
        if (!text.ok()) {
            state.SkipWithError(text.error().message.c_str());
            break;
        }
        benchmark::DoNotOptimize(text);
    }
}

// The same answer through a packed RGBA copy of each capture: the peer that shows what
// encoding the server's rows saves.
void capture_screen_base64_through_rgba(benchmark::State& state) {
    auto layer = dovrenik::capture::make_x11_capture();
    for (auto _ : state) {
        auto image = dovrenik::capture_full_screen(*layer);
        if (!image.ok()) {
            state.SkipWithError(image.error().message.c_str());
            break;
        }
        auto png = dovrenik::encode_png(image->pixels, image->width, image->height,
                                        dovrenik::PngCompression::Fast);
        if (!png.ok()) {
            state.SkipWithError(png.error().message.c_str());
            break;
        }
        auto text = dovrenik::base64_encode(*png);
        benchmark::DoNotOptimize(text);
    }
}

BENCHMARK(full_screen_grey)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(full_screen_shared_memory)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();
BENCHMARK(full_screen_server_rows)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();
BENCHMARK(full_screen_get_image)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();
BENCHMARK(one_pixel)->Unit(benchmark::kMicrosecond)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(full_screen_png)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(full_screen_png_one_thread)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();
BENCHMARK(full_screen_png_from_server_rows)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();
BENCHMARK(capture_screen_base64)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();
BENCHMARK(capture_screen_base64_through_rgba)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

int run_under_x(const std::string& screen, int argc, char** argv) {
    const std::string runner =
        (std::filesystem::path(DOVRENIK_SOURCE_DIR) / "tests" / "platform" / "x11" / "run-with-x")
            .string();
    const std::string self = std::filesystem::canonical("/proc/self/exe").string();
    const pid_t pid = fork();
    if (pid == 0) {
        ::setenv("DOVRENIK_XVFB_SCREEN", screen.c_str(), 1);
        std::vector<char*> arguments = {const_cast<char*>(runner.c_str()),
                                        const_cast<char*>(self.c_str())};
        for (int index = 1; index < argc; ++index) arguments.push_back(argv[index]);
        arguments.push_back(nullptr);
        execv(runner.c_str(), arguments.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') {
        int status = 0;
        for (const char* screen : {"1920x1080x24", "3840x2160x24"}) {
            std::printf("capture_bench on a %s screen\n", screen);
            std::fflush(stdout);
            status |= run_under_x(screen, argc, argv);
        }
        return status;
    }
    if (!paint_root()) std::fprintf(stderr, "the root window could not be painted\n");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
