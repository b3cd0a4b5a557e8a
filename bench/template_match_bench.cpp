// Template search on a 1920×1080 screen: a 64×64 template on a desktop-like picture and on
// pure noise (no flat windows to skip), with every core and with one.
//
// `make bench` runs bench/opencv_compare.py right after, with OpenCV's matchTemplate on the
// same sizes for comparison; the application never depends on OpenCV.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "engine/image/template_match.hpp"

namespace {

constexpr std::uint32_t kWidth = 1920;
constexpr std::uint32_t kHeight = 1080;
constexpr std::uint32_t kSide = 64;

struct Picture {
    std::uint32_t width, height;
    std::vector<std::uint8_t> rgba;
    void set(std::uint32_t x, std::uint32_t y, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
        std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * width + x) * 4];
        p[0] = r, p[1] = g, p[2] = b, p[3] = 255;
    }
    Picture crop(std::uint32_t x0, std::uint32_t y0, std::uint32_t w, std::uint32_t h) const {
        Picture out{w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h * 4)};
        for (std::uint32_t y = 0; y < h; ++y)
            for (std::uint32_t x = 0; x < w * 4; ++x)
                out.rgba[(static_cast<std::size_t>(y) * w) * 4 + x] =
                    rgba[(static_cast<std::size_t>(y0 + y) * width + x0) * 4 + x];
        return out;
    }
};

// Background, windows with title bars and text-like rows, a taskbar gradient.
Picture desktop() {
    Picture picture{kWidth, kHeight, std::vector<std::uint8_t>(std::size_t{kWidth} * kHeight * 4)};
    for (std::uint32_t y = 0; y < kHeight; ++y)
        for (std::uint32_t x = 0; x < kWidth; ++x) picture.set(x, y, 36, 58, 92);
    std::mt19937 random(42);
    for (int window = 0; window < 7; ++window) {
        const std::uint32_t w = 300 + random() % 700, h = 200 + random() % 500;
        const std::uint32_t x0 = random() % (kWidth - w), y0 = random() % (kHeight - 40 - h);
        for (std::uint32_t y = y0; y < y0 + h; ++y)
            for (std::uint32_t x = x0; x < x0 + w; ++x) {
                const bool title = y < y0 + 28;
                const bool text = !title && (y - y0) % 18 < 11 &&
                                  (x * 7 + y * 13 + window) % 9 < 4 && (x - x0) % 120 < 100;
                if (title)
                    picture.set(x, y, 60, 60, 70);
                else if (text)
                    picture.set(x, y, 20, 20, 20);
                else
                    picture.set(x, y, 250, 250, 250);
            }
    }
    for (std::uint32_t y = kHeight - 40; y < kHeight; ++y)
        for (std::uint32_t x = 0; x < kWidth; ++x) picture.set(x, y, x * 255 / kWidth, 40, 80);
    return picture;
}

Picture noise() {
    Picture picture{kWidth, kHeight, std::vector<std::uint8_t>(std::size_t{kWidth} * kHeight * 4)};
    std::mt19937 random(7);
    for (std::size_t i = 0; i < picture.rgba.size(); ++i) picture.rgba[i] = random() & 0xff;
    return picture;
}

void run(benchmark::State& state, const Picture& screen, unsigned threads) {
    const Picture templ = screen.crop(900, 500, kSide, kSide);
    for (auto _ : state) {
        auto found = dovrenik::find_template(screen.rgba, screen.width, screen.height, templ.rgba,
                                             kSide, kSide, 0.85, {threads});
        benchmark::DoNotOptimize(found);
        if (!found) state.SkipWithError("template not found");
    }
}

void desktop_all_cores(benchmark::State& state) {
    static const Picture p = desktop();
    run(state, p, 0);
}
void desktop_one_core(benchmark::State& state) {
    static const Picture p = desktop();
    run(state, p, 1);
}
void noise_all_cores(benchmark::State& state) {
    static const Picture p = noise();
    run(state, p, 0);
}
void noise_one_core(benchmark::State& state) {
    static const Picture p = noise();
    run(state, p, 1);
}

BENCHMARK(desktop_all_cores)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(desktop_one_core)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(noise_all_cores)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(noise_one_core)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
