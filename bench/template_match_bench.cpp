// Image search as a script sees it: one FIND_IMAGE statement end to end (the settings
// read, the stored template read and, on the first statement of a run, decoded, the
// screen capture with its pixel conversion to grey, the search), and the search alone.
// Two screens, each with its template cut from it: a desktop-like picture and blurred
// noise; 64×64 on 1920×1080 and 128×128 on 3840×2160; every core and one core.
//
// The capture layer here holds the screen as an X server hands it out (X8R8G8B8 rows) and
// converts it as the X11 layer does; what an X server itself spends on a full-screen copy
// is measured by capture_bench (under tests/platform/x11/run-with-x).
//
// The grey screens and templates are written as PGM files to $DOVRENIK_BENCH_SCREENS
// (default /tmp/dovrenik-bench-screens), where bench/opencv_compare.py, which `make bench`
// runs next, gives them to OpenCV's matchTemplate. The application never uses OpenCV.

#include <benchmark/benchmark.h>
#include <sched.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "bench_screens.hpp"
#include "engine/image/png_image.hpp"
#include "engine/image/template_match.hpp"
#include "engine/playback/injection_session.hpp"
#include "platform/capture/pixel_format.hpp"
#include "script/executor.hpp"
#include "script/parser.hpp"
#include "script/run_context.hpp"
#include "script/run_sleep.hpp"
#include "script/script_desktop.hpp"
#include "storage/image_store.hpp"

namespace {

using namespace dovrenik;

using bench_screens::blurred_noise;
using bench_screens::desktop;
using bench_screens::Picture;
using bench_screens::ServerLikeScreen;

struct Scene {
    std::string name;
    Picture screen;
    Picture templ;
    std::shared_ptr<ServerLikeScreen> layer;
    ScriptDesktop desktop;
    StatementList find;
};

std::filesystem::path screens_folder() {
    const char* chosen = std::getenv("DOVRENIK_BENCH_SCREENS");
    return chosen && *chosen ? chosen : "/tmp/dovrenik-bench-screens";
}

void write_pgm(const std::filesystem::path& path, const Picture& picture) {
    const std::vector<std::uint8_t> grey =
        to_grayscale(picture.rgba, picture.width, picture.height);
    std::ofstream out(path, std::ios::binary);
    out << "P5\n" << picture.width << " " << picture.height << "\n255\n";
    out.write(reinterpret_cast<const char*>(grey.data()),
              static_cast<std::streamsize>(grey.size()));
}

// The configuration folder of the run: settings.json and the templates as stored PNGs.
struct Configuration {
    std::filesystem::path root;
    Configuration() {
        char pattern[] = "/tmp/dovrenik-template-bench-XXXXXX";
        root = ::mkdtemp(pattern);
        ::setenv("XDG_CONFIG_HOME", root.c_str(), 1);
        std::filesystem::create_directories(root / "dovrenik");
        std::ofstream(root / "dovrenik" / "settings.json") << "{\"find_image_threshold\": 0.85}\n";
    }
    ~Configuration() {
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
};

Scene make_scene(std::string name, Picture screen, std::uint32_t x, std::uint32_t y,
                 std::uint32_t side) {
    Picture templ = screen.crop(x, y, side, side);
    auto png = encode_png(templ.rgba, side, side, PngCompression::Compact);
    if (png.ok()) static_cast<void>(image_store::save_image(name, *png));
    std::filesystem::create_directories(screens_folder());
    write_pgm(screens_folder() / (name + ".screen.pgm"), screen);
    write_pgm(screens_folder() / (name + ".template.pgm"), templ);
    auto layer = std::make_shared<ServerLikeScreen>(screen);
    Scene scene{name, std::move(screen), std::move(templ), layer, {}, {}};
    scene.desktop.screen = layer;
    scene.find = parse("FIND_IMAGE " + name + " x y\n").statements();
    return scene;
}

std::vector<Scene>& scenes() {
    static Configuration configuration;
    static std::vector<Scene> all = [] {
        std::vector<Scene> made;
        made.push_back(make_scene("desktop_1080p_64", desktop(1920, 1080), 900, 500, 64));
        made.push_back(make_scene("blurred_1080p_64", blurred_noise(1920, 1080), 900, 500, 64));
        made.push_back(make_scene("desktop_4k_128", desktop(3840, 2160), 1800, 1000, 128));
        made.push_back(make_scene("blurred_4k_128", blurred_noise(3840, 2160), 1800, 1000, 128));
        return made;
    }();
    return all;
}

// Runs the benchmark's body on one processor (the one this thread is on, when it may stay
// there), or on all it may use.
class Affinity {
  public:
    explicit Affinity(bool one_core) {
        sched_getaffinity(0, sizeof(saved_), &saved_);
        if (!one_core) return;
        int cpu = sched_getcpu();
        if (cpu < 0 || !CPU_ISSET(cpu, &saved_)) {
            for (cpu = 0; cpu < CPU_SETSIZE && !CPU_ISSET(cpu, &saved_); ++cpu) {
            }
        }
        cpu_set_t single;
        CPU_ZERO(&single);
        CPU_SET(cpu, &single);
        sched_setaffinity(0, sizeof(single), &single);
    }
    ~Affinity() { sched_setaffinity(0, sizeof(saved_), &saved_); }

  private:
    cpu_set_t saved_;
};

struct StatementRun {
    std::atomic<bool> stop{false}, paused{false};
    InjectionSession input{nullptr};
    RunContext context{stop, paused, 1.0, input, nullptr, real_sleeper()};
};

bool found(const RunContext& context) { return context.num_vars.at("x") >= 0; }

// Statements after the first of a run: the template's decoding and FFT are kept.
void find_image_statement(benchmark::State& state, std::size_t scene_index, bool one_core) {
    Scene& scene = scenes()[scene_index];
    Affinity affinity(one_core);
    StatementRun run;
    run.context.desktop = &scene.desktop;
    static_cast<void>(execute_block(scene.find, run.context));
    for (auto _ : state) {
        static_cast<void>(execute_block(scene.find, run.context));
        if (!found(run.context)) state.SkipWithError("template not found");
    }
}

// The first statement of a run: the template decoded, its FFT made, buffers allocated.
void first_find_image_of_a_run(benchmark::State& state, std::size_t scene_index) {
    Scene& scene = scenes()[scene_index];
    for (auto _ : state) {
        StatementRun run;
        run.context.desktop = &scene.desktop;
        static_cast<void>(execute_block(scene.find, run.context));
        if (!found(run.context)) state.SkipWithError("template not found");
    }
}

// The search alone on the grey screen, with a searcher kept from one search to the next.
void search_only(benchmark::State& state, std::size_t scene_index, bool one_core) {
    const Scene& scene = scenes()[scene_index];
    Affinity affinity(one_core);
    const std::vector<std::uint8_t> grey =
        to_grayscale(scene.screen.rgba, scene.screen.width, scene.screen.height);
    const auto prepared = prepare_template(scene.templ.rgba, scene.templ.width, scene.templ.height);
    TemplateSearcher searcher;
    for (auto _ : state) {
        auto match = searcher.find(grey, scene.screen.width, scene.screen.height, *prepared, 0.85);
        benchmark::DoNotOptimize(match);
        if (!match) state.SkipWithError("template not found");
    }
}

void register_all() {
    const char* names[] = {"desktop_1080p_64", "blurred_1080p_64", "desktop_4k_128",
                           "blurred_4k_128"};
    for (std::size_t i = 0; i < 4; ++i) {
        const std::string name = names[i];
        const bool large = i >= 2;
        benchmark::RegisterBenchmark(("find_image/" + name + "/all_cores").c_str(),
                                     find_image_statement, i, false)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        if (!large) {
            benchmark::RegisterBenchmark(("find_image/" + name + "/one_core").c_str(),
                                         find_image_statement, i, true)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
        }
        benchmark::RegisterBenchmark(("find_image_first_of_run/" + name).c_str(),
                                     first_find_image_of_a_run, i)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark(("search_only/" + name + "/all_cores").c_str(), search_only, i,
                                     false)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark(("search_only/" + name + "/one_core").c_str(), search_only, i,
                                     true)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
}

}  // namespace

int main(int argc, char** argv) {
    register_all();
    benchmark::Initialize(&argc, argv);
    scenes();  // pictures, stored templates and PGM files before any timing
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
