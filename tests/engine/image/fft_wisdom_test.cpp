// The FFT plans measured in the background reach the wisdom file in the cache folder,
// whole, whoever writes it at the same time, and a later process plans from it at once.

#include "engine/image/fft_wisdom.hpp"

#include <fftw3.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/image/tile_transforms.hpp"
#include "storage/atomic_file.hpp"
#include "storage/read_limits.hpp"

namespace dovrenik {
namespace {

using namespace std::chrono_literals;

// Whether FFTW plans this size with `flags`.
bool planned(int rows, int columns, unsigned flags) {
    std::unique_ptr<float, decltype(&fftwf_free)> real(fftwf_alloc_real(rows * columns),
                                                       &fftwf_free);
    std::unique_ptr<fftwf_complex, decltype(&fftwf_free)> spectrum(
        fftwf_alloc_complex(rows * (columns / 2 + 1)), &fftwf_free);
    auto lock = fft_wisdom::planner_lock();
    fftwf_plan plan = fftwf_plan_dft_r2c_2d(rows, columns, real.get(), spectrum.get(), flags);
    if (plan == nullptr) return false;
    fftwf_destroy_plan(plan);
    return true;
}

bool known(std::uint32_t width, std::uint32_t height) {
    auto lock = fft_wisdom::planner_lock();
    return fft_wisdom::measured(width, height);
}

// A whole file: the sizes line, then FFTW's wisdom, which FFTW takes only when complete.
bool importable(const std::string& text) {
    const std::size_t line_end = text.find('\n');
    if (!text.starts_with("dovrenik fft sizes:") || line_end == std::string::npos) return false;
    auto lock = fft_wisdom::planner_lock();
    return fftwf_import_wisdom_from_string(text.c_str() + line_end + 1) != 0;
}

class FftWisdomTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/dovrenik_wisdom_test_XXXXXX";
        root_ = ::mkdtemp(pattern);
        if (const char* old = std::getenv("XDG_CACHE_HOME")) saved_ = old, had_ = true;
        ::setenv("XDG_CACHE_HOME", root_.c_str(), 1);
        make_fft_planners_thread_safe();
        fft_wisdom::forget();
    }
    void TearDown() override {
        if (had_) {
            ::setenv("XDG_CACHE_HOME", saved_.c_str(), 1);
        } else {
            ::unsetenv("XDG_CACHE_HOME");
        }
        std::filesystem::remove_all(root_);
    }
    std::filesystem::path file() const { return root_ / "dovrenik" / "fftwf-wisdom"; }

    std::filesystem::path root_;
    std::string saved_;
    bool had_ = false;
};

TEST_F(FftWisdomTest, MeasuredPlansOutliveTheirTransformsAndAreReadBack) {
    EXPECT_EQ(fft_wisdom::file_path(), file());
    EXPECT_FALSE(fft_wisdom::load());  // no file yet: nothing to take up
    {
        TileTransforms transforms;
        ASSERT_TRUE(transforms.prepare(96, 80));
        ASSERT_TRUE(transforms.prepare(96, 80));  // used again: measured in the background
    }  // gone at once, as at the end of a run; the measurement goes on without it

    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!std::filesystem::exists(file()) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(20ms);
    }
    ASSERT_TRUE(std::filesystem::exists(file()));
    EXPECT_EQ(std::filesystem::status(file()).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    // Only the file itself is left in the folder.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(file().parent_path())) {
        names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string>{"fftwf-wisdom"});

    // As a new process would start: nothing known until the file is taken up, and then
    // the size is planned from it, measured, at its first use.
    fft_wisdom::forget();
    EXPECT_FALSE(known(96, 80));
    EXPECT_TRUE(fft_wisdom::load());
    EXPECT_TRUE(known(96, 80));
    EXPECT_FALSE(known(80, 96));
    TileTransforms later;
    ASSERT_TRUE(later.prepare(96, 80));
    EXPECT_TRUE(later.measured());
}

TEST_F(FftWisdomTest, WritersAtOnceNeverLeaveAPartOfAWrite) {
    // Some wisdom worth writing.
    ASSERT_TRUE(planned(48, 64, FFTW_MEASURE));
    ASSERT_TRUE(planned(40, 60, FFTW_MEASURE));
    {
        auto lock = fft_wisdom::planner_lock();
        fft_wisdom::note_measured(64, 48);
        fft_wisdom::note_measured(60, 40);
    }
    ASSERT_TRUE(fft_wisdom::save().ok());

    std::atomic<bool> writing{true};
    std::atomic<int> torn{0}, reads{0};
    std::thread reader([&] {
        while (writing.load()) {
            Result<std::string> text = atomic_file::read_text(file(), read_limits::kSmallFile);
            ASSERT_TRUE(text.ok()) << text.error().message;  // never missing between writes
            if (!importable(*text)) torn.fetch_add(1);
            reads.fetch_add(1);
        }
    });
    std::vector<std::thread> writers;
    for (int writer = 0; writer < 3; ++writer) {
        writers.emplace_back([] {
            for (int round = 0; round < 40; ++round) EXPECT_TRUE(fft_wisdom::save().ok());
        });
    }
    for (auto& writer : writers) writer.join();
    writing.store(false);
    reader.join();
    EXPECT_GT(reads.load(), 0);
    EXPECT_EQ(torn.load(), 0);
    EXPECT_TRUE(std::filesystem::is_regular_file(file()));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(file().parent_path()),
                            std::filesystem::directory_iterator()),
              1);
}

TEST_F(FftWisdomTest, AnUnreadableFileIsOnlyACacheMiss) {
    std::filesystem::create_directories(file().parent_path());
    {
        std::FILE* out = std::fopen(file().c_str(), "w");
        ASSERT_NE(out, nullptr);
        std::fputs("(fftw-3.3.10 fftwf_wisdom #x12 truncated", out);
        std::fclose(out);
    }
    EXPECT_FALSE(fft_wisdom::load());
    TileTransforms transforms;
    EXPECT_TRUE(transforms.prepare(64, 48));
    EXPECT_FALSE(transforms.measured());
    // The next save replaces it with a file that reads back.
    {
        auto lock = fft_wisdom::planner_lock();
        fft_wisdom::note_measured(64, 48);
    }
    ASSERT_TRUE(fft_wisdom::save().ok());
    fft_wisdom::forget();
    EXPECT_TRUE(fft_wisdom::load());
    EXPECT_TRUE(known(64, 48));
}

}  // namespace
}  // namespace dovrenik
