/*
 * Runs the screen statements as script text against a fake screen whose picture the tests choose,
 * and checks the variables and sleeps that result. The fixture stores a patterned template under
 * the name "button" in a temporary config home and keeps two pictures, one plain grey and one with
 * the template pasted in at (100, 40). Searches load the template from the store and compare it
 * with the captured picture, so tests steer them by changing the picture, the stored file or the
 * settings file. The waiting statements poll, and hooks on the capture and on the sleep change the
 * picture or raise the stop flag between two polls.
 */
#include <fstream>

#include "desktop_fakes.hpp"
#include "engine/image/png_image.hpp"
#include "script_run_support.hpp"
#include "storage/image_store.hpp"
#include "storage/storage_paths.hpp"

namespace dovrenik::script_testing {
namespace {

// With 21 by 11 the halves are cut to 10 and 5, so a template at (100, 40) has its centre at (110,
// 45), the point most tests here expect.
constexpr std::uint32_t template_width = 21;
constexpr std::uint32_t template_height = 11;

// Red follows a formula in x and y and green is its complement, so neighbouring pixels differ in
// both directions and a match shifted by a pixel does not pass for the right one. Pixel (0, 0) is
// 0, 255, 40 and pixel (1, 0) is 37, 218, 40.
RgbaImage varied_template() {
    RgbaImage image{{}, template_width, template_height};
    for (std::uint32_t y = 0; y < template_height; ++y) {
        for (std::uint32_t x = 0; x < template_width; ++x) {
            const auto value = static_cast<std::uint8_t>((x * 37 + y * 91 + x * y * 7) % 256);
            image.pixels.insert(image.pixels.end(),
                                {value, static_cast<std::uint8_t>(255 - value), 40, 255});
        }
    }
    return image;
}

// Copies row by row, 4 bytes a pixel, without clipping: the image must fit inside the screen at
// the given place. At (100, 40) on a 300 wide screen the first row starts at byte (40 * 300 + 100)
// * 4 = 48400.
void paste(RgbaImage& screen, const RgbaImage& image, std::uint32_t left, std::uint32_t top) {
    for (std::uint32_t y = 0; y < image.height; ++y) {
        std::copy_n(image.pixels.begin() + std::size_t{y} * image.width * 4, image.width * 4,
                    screen.pixels.begin() + (std::size_t{top + y} * screen.width + left) * 4);
    }
}

class ScreenStatements : public ::testing::Test {
  protected:
    // A failed ASSERT here keeps the test body from running, so no test searches for a template
    // that was not stored.
    void SetUp() override {
        run.context->desktop = &fakes.desktop;
        const RgbaImage image = varied_template();
        auto png = encode_png(image.pixels, image.width, image.height, PngCompression::Compact);
        ASSERT_TRUE(png.ok());
        ASSERT_TRUE(image_store::save_image("button", *png).ok());
        blank = filled_image(300, 200, {90, 90, 90});
        shown = blank;
        paste(shown, image, 100, 40);
        fakes.screen->image = shown;
    }
    void write_settings(std::string_view json) {
        auto base = storage_paths::base_dir();
        ASSERT_TRUE(base.ok());
        std::filesystem::create_directories(*base);
        // The stream is a temporary that closes at the end of the statement, so the text is on
        // disk before the next script reads it.
        std::ofstream(*base / "settings.json") << json;
    }
    std::pair<double, double> point(const char* x, const char* y) {
        return {run.number(x), run.number(y)};
    }

    // Declared first, so it is in place before the run and the fakes are built and goes after
    // them.
    TemporaryConfigHome config;
    DirectRun run;
    FakeDesktop fakes;
    RgbaImage blank, shown;
};

TEST_F(ScreenStatements, FindImageGivesTheCentreOrMinusOne) {
    ASSERT_TRUE(run.run("FIND_IMAGE button bx by").ok());
    EXPECT_EQ(point("bx", "by"), std::make_pair(110.0, 45.0));
    // Neither an unknown template nor a failed capture ends the script. Both give -1, -1, which a
    // script can test for.
    ASSERT_TRUE(run.run("FIND_IMAGE missing mx my").ok());
    EXPECT_EQ(point("mx", "my"), std::make_pair(-1.0, -1.0));
    fakes.screen->fail = true;
    ASSERT_TRUE(run.run("FIND_IMAGE button fx fy").ok());
    EXPECT_EQ(point("fx", "fy"), std::make_pair(-1.0, -1.0));
}

TEST_F(ScreenStatements, AScaledScreenIsSearchedWholeAndAnswersDesktopPoints) {
    // Scale 2: the template's pixels from (100, 40) on lie at desktop (50, 20). The stored
    // template has the screen's pixels, as one cut from a full-screen capture has.
    fakes.screen->scale = 2;
    ASSERT_TRUE(run.run("FIND_IMAGE button bx by").ok());
    // The centre is found in pixels at (110, 45) and halved to desktop points. 22.5 is cut to 22.
    EXPECT_EQ(point("bx", "by"), std::make_pair(55.0, 22.0));
    // A template in the lower right corner, which a capture of the top left quarter lacks.
    fakes.screen->image = blank;
    paste(fakes.screen->image, varied_template(), 270, 180);
    ASSERT_TRUE(run.run("FIND_IMAGE button cx cy").ok());
    // The centre pixel is (270 + 10, 180 + 5) = (280, 185), which gives (140, 92) after halving
    // and cutting.
    EXPECT_EQ(point("cx", "cy"), std::make_pair(140.0, 92.0));
    // GET_COLOR takes desktop points too: (135, 90) is pixel (270, 180), the first pixel of the
    // template.
    ASSERT_TRUE(run.run("GET_COLOR r g b 135 90").ok());
    const RgbaImage image = varied_template();
    EXPECT_EQ(run.number("r"), image.pixels[0]);
    EXPECT_EQ(run.number("g"), image.pixels[1]);
}

TEST_F(ScreenStatements, FindImageFollowsTheStoredFileWhenItChanges) {
    // A second picture elsewhere on the screen; "button" is then replaced by it, by bytes
    // that are no image, and by the first picture again, within one run.
    RgbaImage other = varied_template();
    // Changes the blue byte alone, from 40 to 114, so the two pictures can be told apart by
    // nothing else.
    for (std::size_t i = 0; i < other.pixels.size(); i += 4) other.pixels[i + 2] ^= 0x5a;
    paste(fakes.screen->image, other, 200, 120);
    auto other_png = encode_png(other.pixels, other.width, other.height, PngCompression::Compact);
    const RgbaImage first = varied_template();
    auto first_png = encode_png(first.pixels, first.width, first.height, PngCompression::Compact);
    ASSERT_TRUE(other_png.ok() && first_png.ok());
    const std::vector<std::uint8_t> not_an_image = {'n', 'o', 't', ' ', 'p', 'n', 'g'};
    struct Step {
        const std::vector<std::uint8_t>* file;
        std::pair<double, double> expected;
    } steps[] = {{&*first_png, {110, 45}},
                 {&*other_png, {210, 125}},
                 {&not_an_image, {-1, -1}},
                 {&*first_png, {110, 45}},
                 {&*first_png, {110, 45}}};
    // The steps share one context and one name, so a decoding held over from an earlier step would
    // give that step's answer. The last step saves the same bytes once more and must still be
    // found.
    for (const Step& step : steps) {
        ASSERT_TRUE(image_store::save_image("button", *step.file).ok());
        ASSERT_TRUE(run.run("FIND_IMAGE button x y").ok());
        EXPECT_EQ(point("x", "y"), step.expected);
    }
    // Another name in between leaves the first one's decoding usable.
    ASSERT_TRUE(image_store::save_image("other", *other_png).ok());
    ASSERT_TRUE(run.run("FIND_IMAGE other ox oy\nFIND_IMAGE button bx by").ok());
    EXPECT_EQ(point("ox", "oy"), std::make_pair(210.0, 125.0));
    EXPECT_EQ(point("bx", "by"), std::make_pair(110.0, 45.0));
}

// A limit of 1.5 shows which threshold was in force: -1 means the 1.5 was used, 110 means a
// reachable one was.
TEST_F(ScreenStatements, ThresholdComesFromAVariableANumberOrTheSetting) {
    // An exact copy scores 1.0, which a threshold of 1.5 never exceeds.
    struct Case {
        std::string script;
        double expected_x;
    } cases[] = {
        {"FIND_IMAGE button x y", 110},
        {"SET high 1.5\nFIND_IMAGE button x y high", -1},
        {"SET low 0.5\nFIND_IMAGE button x y low", 110},
        {"FIND_IMAGE button x y 1.5", -1},
        {"FIND_IMAGE button x y abc", 110},                  // a word gives the default
        {"CLIP_GET word\nFIND_IMAGE button x y word", 110},  // a text variable too
        {"WAIT_IMAGE button x y 0 1.5", -1},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.script);
        // The cases share one run, so variables set by one remain for the next, while x is written
        // anew by each search.
        ASSERT_TRUE(run.run(entry.script).ok());
        EXPECT_EQ(run.number("x"), entry.expected_x);
    }
    // The setting is read again at every search.
    write_settings(R"({"find_image_threshold": 1.5})");
    ASSERT_TRUE(run.run("FIND_IMAGE button x y").ok());
    EXPECT_EQ(run.number("x"), -1);
    // A number in the statement wins over the setting, which is still 1.5 here.
    ASSERT_TRUE(run.run("FIND_IMAGE button x y 0.9").ok());
    EXPECT_EQ(run.number("x"), 110);
    // An unreadable settings file is no error for the search, which goes back to the built-in
    // default.
    write_settings("not json");
    ASSERT_TRUE(run.run("FIND_IMAGE button x y").ok());
    EXPECT_EQ(run.number("x"), 110);
}

TEST_F(ScreenStatements, WaitImagePollsUntilTheImageAppearsOrTimesOut) {
    fakes.screen->image = blank;
    // A time limit of 0 still makes one search and gives up without sleeping.
    ASSERT_TRUE(run.run("WAIT_IMAGE button x y 0").ok());
    EXPECT_EQ(point("x", "y"), std::make_pair(-1.0, -1.0));
    EXPECT_TRUE(run.sleeper.sleeps().empty());

    // Appears at the fourth search (each search lists monitors and captures once).
    fakes.screen->areas.clear();
    // Counts 0, 1 and 2 see the grey picture and count 3 the button, which makes three pauses of
    // 200 ms. Clearing the areas first keeps the search above out of the count.
    fakes.screen->before_capture = [this](std::size_t count) {
        fakes.screen->image = count >= 3 ? shown : blank;
    };
    ASSERT_TRUE(run.run("WAIT_IMAGE button x y 60000").ok());
    EXPECT_EQ(point("x", "y"), std::make_pair(110.0, 45.0));
    EXPECT_EQ(run.sleeper.sleeps(), (std::vector<std::uint64_t>{200, 200, 200}));
}

TEST_F(ScreenStatements, WaitImageStoppedWhileWaitingYieldsStoppedAndSetsNothing) {
    fakes.screen->image = blank;
    run.sleeper.on_sleep = [this](std::uint64_t) { run.stop.store(true); };
    ExecResult result = run.run("WAIT_IMAGE button x y 60000");
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(*result, ExecFlow::Stopped);
    // Unlike a time-out, which stores -1, a stop leaves the variables unset.
    EXPECT_FALSE(run.has_number("x"));
}

TEST_F(ScreenStatements, WaitColorReadsOnePixelUntilItMatches) {
    fakes.screen->before_capture = [this](std::size_t count) {
        fakes.screen->image = count >= 2 ? filled_image(300, 200, {255, 0, 0}) : blank;
    };
    ASSERT_TRUE(run.run("WAIT_COLOR 50 60 255 0 0 60000").ok());
    EXPECT_EQ(run.sleeper.sleeps(), (std::vector<std::uint64_t>{100, 100}));
    // Three reads with two pauses of 100 ms between them. Each one captures a single pixel and not
    // the whole screen.
    ASSERT_EQ(fakes.screen->areas.size(), 3u);
    for (const MonitorArea& area : fakes.screen->areas) {
        EXPECT_EQ(area.x, 50u);
        EXPECT_EQ(area.y, 60u);
        EXPECT_EQ(area.width, 1u);
        EXPECT_EQ(area.height, 1u);
    }
}

TEST_F(ScreenStatements, WaitColorEndsNormallyOnStopAndOnTimeOut) {
    run.sleeper.on_sleep = [this](std::uint64_t) { run.stop.store(true); };
    // Run by itself through execute_one to see the statement's own answer: a stopped WAIT_COLOR
    // reports Normal, where WAIT_IMAGE reports Stopped.
    ExecResult stopped = execute_one(parsed("WAIT_COLOR 1 1 1 2 3 60000").front(), *run.context);
    ASSERT_TRUE(stopped.ok());
    EXPECT_EQ(*stopped, ExecFlow::Normal);
    run.stop.store(false);
    run.sleeper.on_sleep = nullptr;
    ASSERT_TRUE(run.run("WAIT_COLOR 1 1 1 2 3 0").ok());
    // The one sleep is left from the stopped wait above. The limit of 0 added none, although the
    // pixel is 90, 90, 90 and did not match.
    EXPECT_EQ(run.sleeper.sleeps().size(), 1u);
}

TEST_F(ScreenStatements, GetColorReadsThePixelOrZeros) {
    ASSERT_TRUE(run.run("GET_COLOR r g b 100 40").ok());
    const RgbaImage image = varied_template();
    EXPECT_EQ(run.number("r"), image.pixels[0]);
    EXPECT_EQ(run.number("g"), image.pixels[1]);
    EXPECT_EQ(run.number("b"), image.pixels[2]);
    ASSERT_TRUE(run.run("GET_COLOR r g b 5000 10").ok());  // beyond the edge: 0-wide
    EXPECT_EQ(run.number("r") + run.number("g") + run.number("b"), 0);
    fakes.screen->fail = true;
    ASSERT_TRUE(run.run("GET_COLOR r2 g2 b2 1 1").ok());
    EXPECT_EQ(run.number("r2") + run.number("g2") + run.number("b2"), 0);
    // Without a desktop at all the colour is zeros as well, not an error.
    run.context->desktop = nullptr;
    ASSERT_TRUE(run.run("GET_COLOR r3 g3 b3 1 1").ok());
    EXPECT_EQ(run.number("r3"), 0);
}

TEST_F(ScreenStatements, OcrStoresTheEmptyText) {
    run.context->text_vars["t"] = "old";
    // The form with an area and the form without one both succeed, and text from before is
    // overwritten.
    ASSERT_TRUE(run.run("OCR t 0 0 800 600\nOCR u").ok());
    EXPECT_EQ(run.context->text_vars.at("t"), "");
    EXPECT_EQ(run.context->text_vars.at("u"), "");
}

}  // namespace
}  // namespace dovrenik::script_testing
