// A full capture of the screen to RGBA (1920×1080 under tests/platform/x11/run-with-x),
// through MIT-SHM and through plain GetImage, straight to grey, and the PNG encoding of
// such a capture.
// Run: tests/platform/x11/run-with-x build/bench/capture_bench

#include <benchmark/benchmark.h>

#include "engine/image/png_image.hpp"
#include "engine/image/screen_capture.hpp"
#include "platform/capture/x11_capture.hpp"

namespace {

using dovrenik::capture::SharedMemory;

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
    for (auto _ : state) {
        auto png = dovrenik::encode_png(image->pixels, image->width, image->height,
                                        dovrenik::PngCompression::Fast);
        benchmark::DoNotOptimize(png);
    }
}

BENCHMARK(full_screen_grey)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(full_screen_shared_memory)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(full_screen_get_image)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(one_pixel)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(full_screen_png)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
