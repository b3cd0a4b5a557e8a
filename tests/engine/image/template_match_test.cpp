/*
 * Holds the fast template search to a slow reference that writes out the normalised correlation
 * window by window. Generators make noise, blurred and desktop-like pictures; expect_same runs the
 * reference once, then the fast search by both methods and three thread counts, and demands the
 * same centre and an identical score. The order of floating-point operations in the reference is
 * therefore part of what is tested, and rearranging a sum there can change the expected values.
 * The last tests keep one TemplateSearcher over many searches to see that its state does not alter
 * answers. Where pictures share one random generator, an added draw changes those made after it.
 */
#include "engine/image/template_match.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace dovrenik {
namespace {

// A small RGBA picture with rows back to back, four bytes per pixel and alpha 255. The methods do
// no bounds checks, so callers must keep every coordinate, crop and paste inside the picture.
struct Image {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;

    Image(std::uint32_t w, std::uint32_t h, std::uint8_t grey = 0)
        : width(w), height(h), rgba(static_cast<std::size_t>(w) * h * 4, grey) {
        // The fill above also wrote the grey value into the alpha bytes; this makes them opaque
        // again.
        for (std::size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;
    }
    void set(std::uint32_t x, std::uint32_t y, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
        std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * width + x) * 4];
        p[0] = r;
        p[1] = g;
        p[2] = b;
        p[3] = 255;
    }
    void set_grey(std::uint32_t x, std::uint32_t y, std::uint8_t v) { set(x, y, v, v, v); }
    const std::uint8_t* at(std::uint32_t x, std::uint32_t y) const {
        return &rgba[(static_cast<std::size_t>(y) * width + x) * 4];
    }
    Image crop(std::uint32_t x0, std::uint32_t y0, std::uint32_t w, std::uint32_t h) const {
        Image out(w, h);
        for (std::uint32_t y = 0; y < h; ++y)
            for (std::uint32_t x = 0; x < w; ++x) {
                const std::uint8_t* p = at(x0 + x, y0 + y);
                out.set(x, y, p[0], p[1], p[2]);
            }
        return out;
    }
    // Copies a picture in with its top left corner at (x0, y0). The offset brightens or darkens
    // each colour channel and is clamped: 245 with offset 25 becomes 255, not 270 wrapped to 14.
    // Clamped pixels lose contrast, so such a copy is no longer a pure shift of the original.
    void paste(const Image& part, std::uint32_t x0, std::uint32_t y0, int offset = 0) {
        for (std::uint32_t y = 0; y < part.height; ++y)
            for (std::uint32_t x = 0; x < part.width; ++x) {
                const std::uint8_t* p = part.at(x, y);
                auto shift = [&](std::uint8_t v) {
                    return static_cast<std::uint8_t>(std::clamp(v + offset, 0, 255));
                };
                set(x0 + x, y0 + y, shift(p[0]), shift(p[1]), shift(p[2]));
            }
    }
};

// The search written out literally, one window after the other, as the reference the fast
// form must agree with.
__attribute__((optimize("-ffp-contract=off"))) std::vector<std::uint8_t> literal_grey(
    const std::vector<std::uint8_t>& rgba) {
    // Contraction is switched off for this function because a fused multiply-add rounds once where
    // separate steps round twice. A sum that lies close to a whole number could then fall on its
    // other side and be truncated to a different grey.
    std::vector<std::uint8_t> grey;
    // Stops before an incomplete last pixel; the alpha byte is not read.
    for (std::size_t i = 0; i + 4 <= rgba.size(); i += 4) {
        float g =
            (static_cast<float>(rgba[i]) * 0.299f + static_cast<float>(rgba[i + 1]) * 0.587f) +
            static_cast<float>(rgba[i + 2]) * 0.114f;
        g = std::min(std::max(g, 0.0f), 255.0f);
        // The cast truncates: 0.587 × 255 = 149.685 becomes 149.
        grey.push_back(static_cast<std::uint8_t>(g));
    }
    return grey;
}

__attribute__((optimize("-ffp-contract=off"))) std::optional<TemplateMatch> literal_search(
    const Image& screen, const Image& templ, double threshold) {
    // Screen and template sizes. An empty template, or one larger than the screen in either
    // direction, has no window to test.
    const std::uint32_t sw = screen.width, sh = screen.height, tw = templ.width, th = templ.height;
    if (!(1 <= tw && tw <= sw && 1 <= th && th <= sh)) return std::nullopt;
    const std::vector<std::uint8_t> s_grey = literal_grey(screen.rgba);
    const std::vector<std::uint8_t> t_grey = literal_grey(templ.rgba);
    if (t_grey.empty()) return std::nullopt;
    // Widened before multiplying, so the pixel count is not formed in 32 bits.
    const double n = static_cast<double>(static_cast<std::uint64_t>(tw) * th);
    double total = 0.0;
    for (std::uint8_t v : t_grey) total += v;
    const double mt = total / n;
    double vt = 0.0;
    for (std::uint8_t v : t_grey) vt += (v - mt) * (v - mt);
    // A template of one grey value has no variance, and the score would divide by zero. This also
    // rules out every template of a single pixel.
    if (std::sqrt(vt) < 1e-6) return std::nullopt;
    // Scores must exceed this as well as the threshold, so a threshold of -2 still accepts only
    // scores above -1.
    double best = -1.0;
    std::optional<TemplateMatch> result;
    for (std::uint32_t y = 0; y + th <= sh; ++y) {
        for (std::uint32_t x = 0; x + tw <= sw; ++x) {
            // Summed in integers, so the window's mean does not depend on the order of addition
            // and is rounded once, in the division.
            std::uint64_t sum = 0;
            for (std::uint32_t j = 0; j < th; ++j)
                for (std::uint32_t i = 0; i < tw; ++i) sum += s_grey[(y + j) * sw + (x + i)];
            const double ms = static_cast<double>(sum) / n;
            // r gathers the squared deviations of the window, m its products with the template's
            // deviations. Both are added up row by row, because another order may round
            // differently in the last bit.
            double r = 0.0, m = 0.0;
            bool abandoned = false;
            for (std::uint32_t j = 0; j < th && !abandoned; ++j) {
                for (std::uint32_t i = 0; i < tw; ++i) {
                    const double s = s_grey[(y + j) * sw + (x + i)] - ms;
                    const double t = t_grey[j * tw + i] - mt;
                    r += s * s;
                    // Tested a single time per window, just after the centre pixel's square has
                    // been added. A window that is nearly flat up to there is dropped, even if
                    // later rows have detail. For a 2 × 1 template the centre is the last pixel,
                    // so r is already complete.
                    if (j == th / 2 && i == tw / 2 && r < 1.0) {
                        abandoned = true;
                        // Leaves only the inner loop; the condition on j ends the outer one.
                        break;
                    }
                    m += s * t;
                }
            }
            // A flat window would divide by zero below, so it gets no score at all.
            if (abandoned || std::sqrt(r) < 1e-6) continue;
            const double score = m / (std::sqrt(r) * std::sqrt(vt));
            // Both comparisons are strict. A score equal to the threshold does not count, and of
            // equal scores the first in scan order stays: top row first, then leftmost. With a NaN
            // threshold the comparison is false, so nothing is found.
            if (score > threshold && score > best) {
                best = score;
                // The window's corner plus half the size rounded down: a 21 × 11 template at (100,
                // 40) has its centre at (110, 45).
                result = TemplateMatch{{x + tw / 2, y + th / 2}, score};
            }
        }
    }
    return result;
}

std::optional<TemplateMatch> fast_search(const Image& screen, const Image& templ, double threshold,
                                         unsigned threads = 0,
                                         CrossTermMethod method = CrossTermMethod::Automatic) {
    // Takes the same arguments as literal_search, so that both can be called side by side; the
    // pictures go in as RGBA and the conversion to grey is part of what is compared.
    return find_best_match(screen.rgba, screen.width, screen.height, templ.rgba, templ.width,
                           templ.height, threshold, TemplateSearchOptions{threads, method});
}

const char* method_name(CrossTermMethod method) {
    // There is no default branch, so compilers that warn about unhandled enumerators can point
    // here when a method is added.
    switch (method) {
        case CrossTermMethod::Automatic:
            return "automatic";
        case CrossTermMethod::Direct:
            return "direct";
        case CrossTermMethod::Frequency:
            return "frequency";
    }
    return "?";
}

// Both ways of ranking the windows, on one thread and on several, against the literal scan;
// the score must be the literal one to the last bit.
void expect_same(const Image& screen, const Image& templ, double threshold,
                 const std::string& label) {
    // The slow scan runs once and serves all six combinations of method and thread count.
    const std::optional<TemplateMatch> expected = literal_search(screen, templ, threshold);
    for (CrossTermMethod method : {CrossTermMethod::Direct, CrossTermMethod::Frequency}) {
        for (unsigned threads : {1u, 3u, 0u}) {
            SCOPED_TRACE(label + " " + method_name(method) + " threads=" + std::to_string(threads) +
                         " threshold=" + std::to_string(threshold));
            const std::optional<TemplateMatch> actual =
                fast_search(screen, templ, threshold, threads, method);
            // Guards the dereferences below. On a mismatch it returns from this function only, and
            // the calling test goes on with its next comparison.
            ASSERT_EQ(expected.has_value(), actual.has_value());
            if (expected) {
                EXPECT_EQ(expected->centre, actual->centre);
                // Compared exactly, without a tolerance, because a score that is off in the last
                // bit can already decide a tie differently.
                EXPECT_EQ(expected->score, actual->score);
            }
        }
    }
}

Image random_screen(std::uint32_t w, std::uint32_t h, std::mt19937& random) {
    Image image(w, h);
    // The standard does not fix which values this distribution draws for a given seed, so tests
    // take their expected answers from literal_search or from known paste positions, not from
    // stored pixels.
    std::uniform_int_distribution<int> byte(0, 255);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x)
            image.set(x, y, byte(random), byte(random), byte(random));
    return image;
}

// A desktop-like picture: a flat background, panels with borders, rows of glyph-like
// marks, a gradient bar and a little sensor noise in one corner.
Image desktop_screen(std::uint32_t w, std::uint32_t h, std::mt19937& random) {
    Image image(w, h);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) image.set(x, y, 40, 60, 90);
    std::uniform_int_distribution<int> coordinate(0, 1 << 20);
    for (int panel = 0; panel < 6; ++panel) {
        // Widths run from 30 up to 29 + w / 2 and may exceed a small picture. The modulus needs w
        // and h of at least 2, and the gradient bar below needs h of at least 6.
        const std::uint32_t pw = 30 + coordinate(random) % (w / 2),
                            ph = 20 + coordinate(random) % (h / 2);
        // The divisor stays at least 1: for w = 31 the smaller of 30 and pw is 30, which leaves 31
        // - 30 = 1 and puts the panel at column 0.
        const std::uint32_t px = coordinate(random) % (w - std::min(w - 1, pw));
        const std::uint32_t py = coordinate(random) % (h - std::min(h - 1, ph));
        // Clipped to the picture, since a panel can be larger than it; its right or bottom border
        // is then simply missing.
        for (std::uint32_t y = py; y < std::min(h, py + ph); ++y)
            for (std::uint32_t x = px; x < std::min(w, px + pw); ++x) {
                const bool border = y == py || x == px || y + 1 == py + ph || x + 1 == px + pw;
                const bool title = y < py + 8;
                // Marks stand in cells 9 wide and 10 high with gaps of 3 between them. The panel
                // number shifts the pattern, so that panels do not simply repeat one another.
                const bool glyph = !title && ((x * 7 + y * 3 + panel) % 11 < 3) &&
                                   (y - py) % 10 < 7 && (x - px) % 9 < 6;
                if (border)
                    image.set(x, y, 20, 20, 20);
                else if (title)
                    image.set(x, y, 200, 210, 230);
                else if (glyph)
                    image.set(x, y, 10, 10, 10);
                else
                    image.set(x, y, 245, 245, 245);
            }
    }
    // Drawn after the panels, so the last six rows are the same gradient whatever was placed
    // there.
    for (std::uint32_t x = 0; x < w; ++x)
        for (std::uint32_t y = h - 6; y < h; ++y)
            image.set(x, y, x * 255 / w, 128, 255 - x * 255 / w);
    // Only red is disturbed, by at most 3. With its weight of 0.299 that is under 0.9 of a grey
    // step, so the grey value moves by one at most.
    std::uniform_int_distribution<int> noise(-3, 3);
    for (std::uint32_t y = 0; y < h / 4; ++y)
        for (std::uint32_t x = 0; x < w / 4; ++x) {
            const std::uint8_t* p = image.at(x, y);
            image.set(x, y, std::clamp(p[0] + noise(random), 0, 255), p[1], p[2]);
        }
    return image;
}

Image varied_template(std::uint32_t w, std::uint32_t h, std::mt19937& random) {
    // Drawn from the same generator as the screens, so a template made after a screen shares no
    // content with it other than by chance.
    return random_screen(w, h, random);
}

// Noise smoothed by a box filter of radius `radius`, so that neighbouring windows score
// alike and near-ties are common.
Image blurred_noise(std::uint32_t w, std::uint32_t h, int radius, std::mt19937& random) {
    std::uniform_int_distribution<int> byte(0, 255);
    // Kept apart from the output, so that each average reads raw values and not ones already
    // blurred.
    std::vector<int> raw(static_cast<std::size_t>(w) * h);
    for (int& value : raw) value = byte(random);
    Image image(w, h);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            int total = 0, count = 0;
            for (int dy = -radius; dy <= radius; ++dy)
                for (int dx = -radius; dx <= radius; ++dx) {
                    // Signed, because x + dx can be negative next to the border and would wrap
                    // around in unsigned arithmetic.
                    const int sx = static_cast<int>(x) + dx, sy = static_cast<int>(y) + dy;
                    if (sx < 0 || sy < 0 || sx >= int(w) || sy >= int(h)) continue;
                    total += raw[static_cast<std::size_t>(sy) * w + sx];
                    // The divisor is the number of pixels really inside the picture: with radius 2
                    // a corner averages 9 values and an inner pixel 25. Dividing by 25 throughout
                    // would darken the edges.
                    ++count;
                }
            image.set_grey(x, y, static_cast<std::uint8_t>(total / count));
        }
    return image;
}

TEST(TemplateMatchTest, GreyConversionTruncatesSinglePrecisionSum) {
    struct Case {
        std::uint8_t r, g, b, grey;
    };
    // The values tell truncation from rounding: blue alone gives 29.07 and green 149.685, which
    // would round to 150. For 37 the single-precision sum ends just below 37 and becomes 36.
    const Case cases[] = {{37, 37, 37, 36}, {255, 255, 255, 255}, {128, 128, 128, 128},
                          {255, 0, 0, 76},  {0, 255, 0, 149},     {0, 0, 255, 29},
                          {0, 0, 0, 0},     {1, 2, 3, 1}};
    for (const Case& c : cases) {
        const std::vector<std::uint8_t> pixel = {c.r, c.g, c.b, 0};
        EXPECT_EQ(to_grayscale(pixel, 1, 1), std::vector<std::uint8_t>{c.grey})
            << int(c.r) << "," << int(c.g) << "," << int(c.b);
    }
    // All 256 pure greys, through both the vector and the single-pixel path.
    std::vector<std::uint8_t> greys;
    for (int v = 0; v < 256; ++v)
        greys.insert(greys.end(), {std::uint8_t(v), std::uint8_t(v), std::uint8_t(v), 255});
    EXPECT_EQ(to_grayscale(greys, 256, 1), literal_grey(greys));
    // A trailing group of fewer than four bytes is ignored.
    EXPECT_EQ(to_grayscale(std::vector<std::uint8_t>{255, 0, 0, 0, 9, 9}, 2, 1).size(), 1u);
}

TEST(TemplateMatchTest, ExactCopyIsFoundAtItsCentre) {
    std::mt19937 random(1);
    // The flat background gives no scores of its own; only windows that overlap the pasted copy
    // can compete.
    Image screen(240, 120, 128);
    const Image templ = varied_template(21, 11, random);
    screen.paste(templ, 100, 40);
    const std::optional<MatchPoint> found =
        find_template(screen.rgba, screen.width, screen.height, templ.rgba, 21, 11, 0.85);
    ASSERT_TRUE(found);
    EXPECT_EQ(*found, (MatchPoint{110, 45}));
    expect_same(screen, templ, 0.85, "exact copy");
}

TEST(TemplateMatchTest, FirstOfEqualCopiesInScanOrderWins) {
    std::mt19937 random(2);
    Image screen(400, 260, 90);
    const Image templ = varied_template(21, 11, random);
    // This copy is further left but lower, so it loses to the one at row 10: rows come before
    // columns.
    screen.paste(templ, 20, 200);
    screen.paste(templ, 300, 10);
    const std::optional<TemplateMatch> found = fast_search(screen, templ, 0.5);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->centre, (MatchPoint{310, 15}));
    expect_same(screen, templ, 0.5, "two copies");
    // Copies in one row: the leftmost wins.
    screen.paste(templ, 150, 10);
    expect_same(screen, templ, 0.5, "three copies");
    EXPECT_EQ(fast_search(screen, templ, 0.5)->centre, (MatchPoint{160, 15}));
}

TEST(TemplateMatchTest, UnusableTemplatesNeverMatch) {
    std::mt19937 random(3);
    const Image screen = random_screen(50, 40, random);
    // The threshold of -2 lies below any correlation, so a refusal here comes from the template
    // and not from a score that is too low.
    const Image one_pixel = screen.crop(10, 10, 1, 1);
    EXPECT_FALSE(fast_search(screen, one_pixel, -2.0));
    const Image uniform(8, 8, 77);
    EXPECT_FALSE(fast_search(screen, uniform, -2.0));
    // One column wider than the screen, then one row higher.
    EXPECT_FALSE(fast_search(screen, random_screen(51, 10, random), -2.0));
    EXPECT_FALSE(fast_search(screen, random_screen(10, 41, random), -2.0));
    // Different colours that share one grey value are uniform too.
    Image same_grey(2, 1);
    // 255 × 0.299 = 76.245, truncated to 76.
    same_grey.set(0, 0, 255, 0, 0);   // 76
    same_grey.set(1, 0, 76, 76, 76);  // 76
    EXPECT_FALSE(fast_search(screen, same_grey, -2.0));
    // A buffer shorter than its stated size is refused.
    EXPECT_FALSE(find_template(std::span(screen.rgba).first(100), 50, 40,
                               screen.crop(0, 0, 4, 4).rgba, 4, 4, 0.5));
    EXPECT_FALSE(fast_search(screen, screen.crop(0, 0, 5, 5), std::nan("")));
}

TEST(TemplateMatchTest, ScreenSizedTemplateIsTestedAtTheOriginOnly) {
    std::mt19937 random(4);
    const Image screen = random_screen(37, 23, random);
    // With equal sizes there is exactly one window, at (0, 0), and its centre is (37 / 2, 23 / 2)
    // = (18, 11).
    const std::optional<TemplateMatch> found = fast_search(screen, screen, 0.99);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->centre, (MatchPoint{18, 11}));
    expect_same(screen, screen, 0.99, "screen-sized");
    Image other = random_screen(37, 23, random);
    expect_same(screen, other, -1.5, "screen-sized, unrelated");
}

TEST(TemplateMatchTest, FlatWindowsAreRejectedAtTheCentre) {
    // The rows down to the centre of the only window are flat, the rest has detail: rejected at
    // the centre pixel although the whole window is not flat.
    Image screen(10, 10, 50);
    // The centre of the 10 × 10 window is (5, 5), so the detail begins one row too late to be seen
    // by the test there. Equal numbers of 80 and 20 keep the flat rows on the window's mean,
    // without which their squares would add up.
    for (std::uint32_t y = 6; y < 10; ++y)
        for (std::uint32_t x = 0; x < 10; ++x)
            screen.set_grey(x, y, x % 2 == 0 ? 80 : 20);  // mean stays 50
    std::mt19937 random(5);
    const Image templ = varied_template(10, 10, random);
    EXPECT_FALSE(fast_search(screen, templ, -2.0));
    expect_same(screen, templ, -2.0, "flat top");
    // A flat screen never scores.
    EXPECT_FALSE(fast_search(Image(60, 40, 200), templ, -2.0));
}

TEST(TemplateMatchTest, AgreesWithTheLiteralScanOnGeneratedCorpora) {
    std::mt19937 random(6);
    for (int round = 0; round < 4; ++round) {
        const Image screen = random_screen(120, 90, random);
        // Sizes grow from 3 × 2 to 18 × 14 over the four rounds, through odd and even widths.
        const std::uint32_t tw = 3 + round * 5, th = 2 + round * 4;
        const Image cut = screen.crop(17 + round, 33 - round, tw, th);
        expect_same(screen, cut, 0.85, "random screen, own piece");
        expect_same(screen, varied_template(tw, th, random), 0.1, "random screen, foreign");
        expect_same(screen, varied_template(tw, th, random), -2.0, "random screen, any score");
    }
    for (int round = 0; round < 3; ++round) {
        Image screen = desktop_screen(260, 170, random);
        const Image cut =
            screen.crop(40 + 30 * round, 20 + 10 * round, 16 + 8 * round, 12 + 3 * round);
        expect_same(screen, cut, 0.85, "desktop, own piece");
        expect_same(screen, cut, 0.2, "desktop, low threshold");
        // In the last round the copy covers columns 168 to 199 and rows 132 to 149, still inside
        // the picture. Light areas of 245 are clamped at 255, so the copy can differ by more than
        // brightness.
        screen.paste(cut, 200 - 16 * round, 150 - 12 - 3 * round, 25);  // brighter copy
        expect_same(screen, cut, 0.85, "desktop, brightness-shifted copy");
        expect_same(screen, desktop_screen(31, 17, random), 0.0, "desktop, other desktop");
    }
}

TEST(TemplateMatchTest, ShiftedAndScaledCopiesScoreOne) {
    std::mt19937 random(7);
    // Grey values that the conversion keeps, shifted by 30 and stretched to 2v - 40 alike,
    // so that the copies differ from the template only by offset and contrast.
    auto kept = [](int v) {
        const std::vector<std::uint8_t> pixel = {std::uint8_t(v), std::uint8_t(v), std::uint8_t(v),
                                                 255};
        return literal_grey(pixel)[0] == v;
    };
    std::vector<int> usable;
    // With v from 40 to 140, v + 30 ends at 170 and 2v - 40 runs from 40 to 240, so nothing leaves
    // the byte range. A value that truncation lowers in only one of the copies would break the
    // exact linear relation.
    for (int v = 40; v <= 140; ++v)
        if (kept(v) && kept(v + 30) && kept(2 * v - 40)) usable.push_back(v);
    Image templ(15, 9);
    std::uniform_int_distribution<std::size_t> pick(0, usable.size() - 1);
    for (std::uint32_t y = 0; y < 9; ++y)
        for (std::uint32_t x = 0; x < 15; ++x) templ.set_grey(x, y, usable[pick(random)]);
    Image screen(90, 60, 0);
    Image brighter = templ;
    // Pastes the template over its own copy, which adds 30 to every pixel.
    brighter.paste(templ, 0, 0, 30);
    Image contrast(15, 9);
    for (std::uint32_t y = 0; y < 9; ++y)
        for (std::uint32_t x = 0; x < 15; ++x)
            contrast.set_grey(x, y, templ.at(x, y)[0] * 2 - 40 + 0);
    screen.paste(brighter, 5, 40);
    screen.paste(contrast, 60, 4);
    const std::optional<TemplateMatch> any = fast_search(screen, templ, 0.999);
    ASSERT_TRUE(any);
    // A tolerance is needed because the roots and the division round. Which of the two copies
    // comes out ahead is left to the literal scan.
    EXPECT_NEAR(any->score, 1.0, 1e-9);
    expect_same(screen, templ, 0.999, "shifted and scaled copies");
    // The same copies as the only candidates, threshold right at 1.
    expect_same(screen, templ, 1.0, "threshold one");
    expect_same(screen, templ, std::nextafter(1.0, 0.0), "threshold below one");
}

TEST(TemplateMatchTest, ThresholdsJustAboveAndBelowTheBestScore) {
    std::mt19937 random(8);
    const Image screen = desktop_screen(160, 100, random);
    Image templ = screen.crop(50, 30, 12, 9);
    // Keeps the best score from being that of a perfect copy, so the steps around it are taken at
    // an ordinary value.
    templ.set_grey(3, 3, 0);  // not an exact copy any more
    const std::optional<TemplateMatch> best = literal_search(screen, templ, -2.0);
    ASSERT_TRUE(best);
    // The next double towards -10, the closest threshold that the best score still exceeds.
    const double below = std::nextafter(best->score, -10.0);
    const double above = best->score;  // equal is not above
    EXPECT_TRUE(fast_search(screen, templ, below));
    expect_same(screen, templ, below, "just below");
    expect_same(screen, templ, above, "equal");
    expect_same(screen, templ, std::nextafter(best->score, 10.0), "just above");
    EXPECT_FALSE(fast_search(screen, templ, std::numeric_limits<double>::infinity()));
}

TEST(TemplateMatchTest, StripesAndRepeatedPatterns) {
    Image screen(140, 60);
    for (std::uint32_t y = 0; y < 60; ++y)
        for (std::uint32_t x = 0; x < 140; ++x) screen.set_grey(x, y, (x % 3) * 100);
    Image templ = screen.crop(4, 4, 9, 5);
    expect_same(screen, templ, 0.5, "vertical stripes");
    // The piece was cut at column 4, and 4 % 3 = 1, so the first window in phase is at (1, 0);
    // adding 9 / 2 and 5 / 2 gives (5, 2).
    EXPECT_EQ(fast_search(screen, templ, 0.5)->centre,
              (MatchPoint{5, 2}));  // phase 1 first at x = 1
    Image horizontal(80, 80);
    for (std::uint32_t y = 0; y < 80; ++y)
        for (std::uint32_t x = 0; x < 80; ++x) horizontal.set_grey(x, y, y % 2 == 0 ? 10 : 240);
    expect_same(horizontal, horizontal.crop(3, 3, 6, 7), 0.0, "horizontal stripes");
    Image checker(64, 48);
    for (std::uint32_t y = 0; y < 48; ++y)
        for (std::uint32_t x = 0; x < 64; ++x)
            checker.set_grey(x, y, ((x / 4 + y / 4) % 2) * 200 + 20);
    // The pattern repeats after 8 pixels along a row and also after 4 right and 4 down, so equal
    // scores occur in different rows.
    expect_same(checker, checker.crop(6, 2, 10, 10), 0.9, "checkerboard");
}

TEST(TemplateMatchTest, LargeTemplatesUseWideArithmetic) {
    std::mt19937 random(9);
    Image screen = desktop_screen(200, 170, random);
    // 140 × 130 = 18200 pixels.
    const Image templ = screen.crop(30, 20, 140, 130);  // more than 16384 pixels
    expect_same(screen, templ, 0.85, "large template");
    Image noisy = random_screen(150, 140, random);
    expect_same(noisy, noisy.crop(5, 6, 140, 130), 0.3, "large template, noise");
    // Beyond 65536 pixels the window statistics leave exact doubles for 128-bit integers.
    Image wide = desktop_screen(306, 236, random);
    // 300 × 230 = 69000 pixels. The screen is only 6 larger each way, which leaves 7 × 7 = 49
    // windows and keeps the literal scan affordable.
    expect_same(wide, wide.crop(4, 3, 300, 230), 0.85, "more than 65536 pixels");
    expect_same(wide, random_screen(300, 230, random), -2.0, "more than 65536 pixels, foreign");
}

TEST(TemplateMatchTest, ThinTemplatesAndOddWidths) {
    std::mt19937 random(10);
    const Image screen = random_screen(70, 50, random);
    // With two pixels every window that is not flat correlates at 1 or -1 apart from rounding, so
    // the choice among many windows hangs on the last bits.
    for (auto [w, h] : {std::pair{1u, 7u}, {7u, 1u}, {2u, 1u}, {1u, 2u}, {33u, 3u}, {65u, 2u}}) {
        expect_same(screen, screen.crop(3, 4, w, h), 0.7,
                    "thin " + std::to_string(w) + "x" + std::to_string(h));
        expect_same(screen, varied_template(w, h, random), -2.0, "thin foreign");
    }
}

TEST(TemplateMatchTest, TemplatesFromOnePixelToTwoHundredFiftySixAgreeWithTheLiteralScan) {
    std::mt19937 random(11);
    struct Case {
        std::uint32_t tw, th, sw, sh;
    };
    const Case cases[] = {{1, 1, 40, 30},     {2, 2, 40, 30},       {5, 3, 60, 40},
                          {16, 16, 90, 70},   {31, 17, 120, 80},    {64, 64, 150, 110},
                          {100, 37, 160, 90}, {128, 128, 180, 170}, {256, 256, 280, 270}};
    for (const Case& c : cases) {
        const std::string size = std::to_string(c.tw) + "x" + std::to_string(c.th);
        const Image noise = random_screen(c.sw, c.sh, random);
        // Starts at column 3 only if the screen is at least 4 wider than the template, so the crop
        // stays inside.
        const Image cut = noise.crop(c.sw - c.tw - 1 < 3 ? 0 : 3, (c.sh - c.th) / 2, c.tw, c.th);
        expect_same(noise, cut, 0.85, "noise, own piece " + size);
        expect_same(noise, varied_template(c.tw, c.th, random), -2.0, "noise, foreign " + size);
        const Image blurred = blurred_noise(c.sw, c.sh, 2, random);
        expect_same(blurred, blurred.crop((c.sw - c.tw) / 3, (c.sh - c.th) / 3, c.tw, c.th), 0.5,
                    "blurred, own piece " + size);
        Image desktop = desktop_screen(c.sw, c.sh, random);
        // This piece is the last window in scan order, so a search that stopped a row or column
        // early would miss it.
        expect_same(desktop, desktop.crop(c.sw - c.tw, c.sh - c.th, c.tw, c.th), 0.85,
                    "desktop, bottom-right piece " + size);
    }
}

TEST(TemplateMatchTest, NearTiesAreDecidedByTheLiteralScores) {
    std::mt19937 random(12);
    // Heavily blurred noise: neighbouring windows differ in the last digits of their scores.
    const Image smooth = blurred_noise(140, 100, 6, random);
    for (auto [w, h] : {std::pair{9u, 9u}, {24u, 16u}, {48u, 48u}}) {
        const Image cut = smooth.crop(50, 30, w, h);
        const std::optional<TemplateMatch> best = literal_search(smooth, cut, -2.0);
        ASSERT_TRUE(best);
        expect_same(smooth, cut, -2.0, "smooth, any score");
        // With this threshold only windows that reach the best score qualify, so a fast estimate
        // that is slightly low must not discard them.
        expect_same(smooth, cut, std::nextafter(best->score, -2.0), "smooth, just below best");
        expect_same(smooth, varied_template(w, h, random), -2.0, "smooth, foreign");
    }
    // Copies that differ by one grey step in one pixel, and exact copies in both orders:
    // the scores are equal or a hair apart.
    Image screen(200, 120, 128);
    const Image templ = varied_template(20, 14, random);
    Image nudged = templ;
    const std::uint8_t* p = templ.at(7, 5);
    // Flipping the lowest bit cannot leave the byte range. Red changes by 1 and the grey by 0.299
    // before truncation, so the grey value moves one step or stays.
    nudged.set(7, 5, p[0] ^ 1, p[1], p[2]);
    screen.paste(nudged, 10, 80);
    screen.paste(templ, 150, 80);
    screen.paste(templ, 90, 20);
    // In scan order this nudged copy comes before the exact one at column 90, and in the lower
    // pair the nudged one is first too. Searching for each template in turn puts the better match
    // once behind and once ahead.
    screen.paste(nudged, 30, 20);
    expect_same(screen, templ, 0.5, "copies and nudged copies");
    expect_same(screen, nudged, 0.5, "nudged template");
}

TEST(TemplateMatchTest, FaintCopiesBesideStrongContrastAreDecidedExactly) {
    // Copies of a faint template (grey values 120…123) and copies nudged by one grey step,
    // on a screen of black and white noise: the single-precision cross terms are far
    // less certain there than the scores are apart, so the exact sums must decide.
    std::mt19937 random(14);
    std::uniform_int_distribution<int> coin(0, 1), faint(120, 123);
    Image screen(330, 210);
    for (std::uint32_t y = 0; y < screen.height; ++y)
        for (std::uint32_t x = 0; x < screen.width; ++x) screen.set_grey(x, y, coin(random) * 255);
    Image templ(64, 64);
    for (std::uint32_t y = 0; y < 64; ++y)
        for (std::uint32_t x = 0; x < 64; ++x) templ.set_grey(x, y, faint(random));
    Image nudged = templ;
    // 123 steps down and the others up, so the nudged pixel stays within the faint range of 120 to
    // 123.
    nudged.set_grey(40, 40, templ.at(40, 40)[0] == 123 ? 122 : templ.at(40, 40)[0] + 1);
    // Both nudged copies lie above the exact ones, so a ranking that could not tell them apart
    // would keep one of these when looking for the unchanged template.
    screen.paste(nudged, 10, 12);
    screen.paste(templ, 250, 130);
    screen.paste(templ, 120, 130);
    screen.paste(nudged, 200, 12);
    expect_same(screen, templ, 0.5, "faint copies");
    expect_same(screen, nudged, 0.5, "faint nudged copies");
    const std::optional<TemplateMatch> best = literal_search(screen, templ, -2.0);
    ASSERT_TRUE(best);
    expect_same(screen, templ, std::nextafter(best->score, -2.0), "just below the best");
}

TEST(TemplateMatchTest, RepeatedSearchesOfOneSizeKeepTheirAnswers) {
    // A searcher used again and again moves on to measured transforms on the way; every
    // answer stays that of the literal scan.
    std::mt19937 random(15);
    const Image screen = blurred_noise(260, 180, 2, random);
    const Image templ = screen.crop(100, 60, 48, 40);
    const std::optional<TemplateMatch> expected = literal_search(screen, templ, 0.5);
    ASSERT_TRUE(expected);
    // The searcher takes a grey screen and a prepared template, so both are made once and each
    // round repeats only the search itself.
    const std::vector<std::uint8_t> grey = literal_grey(screen.rgba);
    const std::optional<PreparedTemplate> prepared =
        prepare_template(templ.rgba, templ.width, templ.height);
    ASSERT_TRUE(prepared);
    TemplateSearcher searcher;
    for (int round = 0; round < 40; ++round) {
        // The method is fixed to Frequency, since the transforms are what may change between
        // rounds.
        const std::optional<TemplateMatch> found = searcher.find(
            grey, screen.width, screen.height, *prepared, 0.5, {0, CrossTermMethod::Frequency});
        ASSERT_TRUE(found) << round;
        EXPECT_EQ(found->centre, expected->centre) << round;
        EXPECT_EQ(found->score, expected->score) << round;
        // Spreads the 40 rounds over at least 400 ms, which leaves time for a change of transforms
        // to fall among them.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

TEST(TemplateMatchTest, ASearcherReusedAcrossScreensAndTemplatesAnswersAsAFreshOne) {
    std::mt19937 random(13);
    TemplateSearcher searcher;
    const Image first = random_screen(120, 80, random);
    const Image second = blurred_noise(120, 80, 1, random);
    const Image larger = desktop_screen(160, 90, random);
    struct Step {
        // Points to a screen that must outlive the steps; the template is held by value.
        const Image* screen;
        Image templ;
    };
    // The second step keeps size and template but changes the screen, the third changes only the
    // template, the fourth the screen size, and the last returns to the first screen with a new
    // template size. Anything wrongly kept from the step before would show as a wrong centre.
    const Step steps[] = {{&first, first.crop(10, 10, 40, 40)},
                          {&second, first.crop(10, 10, 40, 40)},
                          {&second, second.crop(60, 30, 40, 40)},
                          {&larger, larger.crop(5, 5, 40, 40)},
                          {&first, first.crop(70, 20, 33, 21)}};
    for (const Step& step : steps) {
        // Both methods run on the same searcher in turn, so each also has to cope with what the
        // other left behind.
        for (CrossTermMethod method : {CrossTermMethod::Direct, CrossTermMethod::Frequency}) {
            const std::optional<PreparedTemplate> prepared =
                prepare_template(step.templ.rgba, step.templ.width, step.templ.height);
            ASSERT_TRUE(prepared);
            const std::vector<std::uint8_t> grey = literal_grey(step.screen->rgba);
            const std::optional<TemplateMatch> reused = searcher.find(
                grey, step.screen->width, step.screen->height, *prepared, 0.3, {0, method});
            const std::optional<TemplateMatch> expected =
                literal_search(*step.screen, step.templ, 0.3);
            ASSERT_EQ(expected.has_value(), reused.has_value()) << method_name(method);
            if (expected) {
                EXPECT_EQ(expected->centre, reused->centre) << method_name(method);
            }
        }
    }
}

}  // namespace
}  // namespace dovrenik
