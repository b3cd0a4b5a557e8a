/*
 * Generates RGBA pictures pixel by pixel and serves one of them through the CaptureLayer
 * interface. Both generators seed their random numbers with a constant, so a given size yields the
 * same pixels on each run and timings stay comparable. ServerLikeScreen reorders a finished
 * picture once, when constructed; its captures then only convert those stored rows, so that
 * conversion is part of what a benchmark measures.
 */
#pragma once
// The screens the image benchmarks search and capture: a desktop-like picture (windows,
// text-like rows, a taskbar gradient) and blurred noise, and a capture layer that hands a
// picture out as an X server does.

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "engine/image/screen_capture.hpp"
#include "platform/capture/pixel_format.hpp"

namespace bench_screens {

using namespace dovrenik;

// Rows are packed without padding, so pixel (x, y) starts at byte (y * width + x) * 4: at width
// 1920, pixel (3, 2) starts at 15372. A new picture is opaque white.
struct Picture {
    std::uint32_t width = 0, height = 0;
    std::vector<std::uint8_t> rgba;
    Picture(std::uint32_t w, std::uint32_t h)
        : width(w), height(h), rgba(static_cast<std::size_t>(w) * h * 4, 255) {}
    // Coordinates are not checked; x must be below width and y below height.
    void set(std::uint32_t x, std::uint32_t y, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
        std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * width + x) * 4];
        p[0] = r, p[1] = g, p[2] = b, p[3] = 255;
    }
    // The rectangle must lie wholly inside the picture. Rows are copied one by one because source
    // and result differ in row length.
    Picture crop(std::uint32_t x0, std::uint32_t y0, std::uint32_t w, std::uint32_t h) const {
        Picture out(w, h);
        for (std::uint32_t y = 0; y < h; ++y)
            std::copy_n(&rgba[((static_cast<std::size_t>(y0) + y) * width + x0) * 4], w * 4,
                        &out.rgba[static_cast<std::size_t>(y) * w * 4]);
        return out;
    }
};

// Background, windows with title bars and text-like rows, a taskbar gradient; `scale`
// stretches the layout to larger screens.
inline Picture desktop(std::uint32_t width, std::uint32_t height) {
    // Whole-number division: 1920 and 2560 give 1, 3840 gives 2. The width must be at least 1920,
    // since the result is a divisor below.
    const std::uint32_t scale = width / 1920;
    Picture picture(width, height);
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) picture.set(x, y, 36, 58, 92);
    std::mt19937 random(42);
    for (int window = 0; window < 7; ++window) {
        const std::uint32_t w = (300 + random() % 700) * scale, h = (200 + random() % 500) * scale;
        // Keeps each window on screen and above the taskbar. The height must exceed 739 * scale,
        // the tallest window (699) plus the taskbar (40), or the unsigned remainder breaks.
        const std::uint32_t x0 = random() % (width - w), y0 = random() % (height - 40 * scale - h);
        for (std::uint32_t y = y0; y < y0 + h; ++y)
            for (std::uint32_t x = x0; x < x0 + w; ++x) {
                const std::uint32_t sy = (y - y0) / scale, sx = x / scale;
                const bool title = sy < 28;
                // Each 18-unit row has 11 inked lines and 7 blank ones, and every 120 columns end
                // in a gap of 20. Adding the window number shifts the pattern between windows.
                const bool text = !title && sy % 18 < 11 &&
                                  (sx * 7 + y / scale * 13 + window) % 9 < 4 &&
                                  ((x - x0) / scale) % 120 < 100;
                if (title)
                    picture.set(x, y, 60, 60, 70);
                else if (text)
                    picture.set(x, y, 20, 20, 20);
                else
                    picture.set(x, y, 250, 250, 250);
            }
    }
    // Red climbs from 0 at the left edge to 254 at the right.
    for (std::uint32_t y = height - 40 * scale; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) picture.set(x, y, x * 255 / width, 40, 80);
    return picture;
}

// Noise smoothed by a 5×5 box: no flat windows, and neighbouring windows score alike.
inline Picture blurred_noise(std::uint32_t width, std::uint32_t height) {
    std::mt19937 random(7);
    std::vector<std::uint8_t> raw(static_cast<std::size_t>(width) * height * 3);
    for (std::uint8_t& value : raw) value = static_cast<std::uint8_t>(random());
    Picture picture(width, height);
    constexpr int radius = 2;
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            int total[3] = {0, 0, 0}, count = 0;
            for (int dy = -radius; dy <= radius; ++dy)
                for (int dx = -radius; dx <= radius; ++dx) {
                    const int sx = int(x) + dx, sy = int(y) + dy;
                    // Neighbours off the picture are skipped, so a corner averages 9 pixels and an
                    // inner one 25. The signed casts let x - 2 go negative instead of wrapping.
                    if (sx < 0 || sy < 0 || sx >= int(width) || sy >= int(height)) continue;
                    for (int c = 0; c < 3; ++c)
                        total[c] += raw[(std::size_t(sy) * width + sx) * 3 + c];
                    ++count;
                }
            picture.set(x, y, total[0] / count, total[1] / count, total[2] / count);
        }
    return picture;
}

// The screen in the server's layout, converted on every capture as the X11 layer does.
class ServerLikeScreen final : public CaptureLayer {
  public:
    explicit ServerLikeScreen(const Picture& picture)
        : width_(picture.width), height_(picture.height), rows_(picture.rgba.size()) {
        // Swaps red and blue and zeroes the fourth byte; format_, left at its defaults, describes
        // this order to the converters.
        for (std::size_t i = 0; i < picture.rgba.size(); i += 4) {
            rows_[i] = picture.rgba[i + 2];
            rows_[i + 1] = picture.rgba[i + 1];
            rows_[i + 2] = picture.rgba[i];
            rows_[i + 3] = 0;
        }
    }
    Result<std::vector<MonitorInfo>> list_monitors() override {
        return std::vector<MonitorInfo>{{0, 0, width_, height_, 0}};
    }
    // The monitor and area are ignored: every call returns the whole picture in a fresh buffer.
    Result<RgbaImage> capture_monitor(const MonitorInfo&, const MonitorArea&) override {
        RgbaImage image{std::vector<std::uint8_t>(rows_.size()), width_, height_};
        capture::convert_to_rgba(format_, rows_.data(), std::size_t{width_} * 4, width_, height_,
                                 image.pixels.data());
        return image;
    }
    Status capture_monitor_grey(const MonitorInfo&, const MonitorArea&, GreyImage& out) override {
        out.width = width_;
        out.height = height_;
        // A caller that passes the same image again reuses its storage, so repeated captures need
        // no new allocation here.
        out.pixels.resize(std::size_t{width_} * height_);
        capture::convert_to_grey(format_, rows_.data(), std::size_t{width_} * 4, width_, height_,
                                 out.pixels.data());
        return {};
    }

  private:
    std::uint32_t width_, height_;
    std::vector<std::uint8_t> rows_;
    capture::PixelFormat format_;
};

}  // namespace bench_screens
