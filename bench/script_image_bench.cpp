// A script of 8 FIND_IMAGE statements (two 64×64 templates, each found four times, on a
// 1920×1080 desktop; two 128×128 ones on 3840×2160) and a closing PRINT, run twice in each
// of two processes: the first starts with an empty cache folder, the second with the FFT
// wisdom the first left there. Per run: from the start to `script_stopped`, and from the
// last statement (the PRINT) to `script_stopped`, which nothing at a run's end may delay.
// A first run should cost at most twice a warm (second) one.
//
// A plain program (no display needed: the screen is held in memory as an X server hands
// it out): script_image_bench

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "bench_screens.hpp"
#include "engine/image/png_image.hpp"
#include "script/parser.hpp"
#include "script/script_desktop.hpp"
#include "script/script_runner.hpp"
#include "storage/image_store.hpp"

namespace {

using namespace dovrenik;
using Clock = std::chrono::steady_clock;

double milliseconds(Clock::duration duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

struct RunFigures {
    double whole_ms = 0, last_statement_to_stopped_ms = 0;
    bool found_all = false;
};

RunFigures run_once(ScriptRunner& runner, const StatementList& statements) {
    struct Marks {
        Clock::time_point printed, stopped;
        std::promise<void> finished;
        std::string printed_text;
    };
    auto marks = std::make_shared<Marks>();
    ScriptRunCallbacks callbacks;
    callbacks.print = [marks](std::string_view text) {
        marks->printed = Clock::now();
        marks->printed_text = std::string(text);
    };
    callbacks.stopped = [marks] {
        marks->stopped = Clock::now();
        marks->finished.set_value();
    };
    std::future<void> finished = marks->finished.get_future();
    const auto started = Clock::now();
    runner.run(statements, 1.0, 1, std::move(callbacks));
    finished.wait();
    RunFigures figures;
    figures.whole_ms = milliseconds(marks->stopped - started);
    figures.last_statement_to_stopped_ms = milliseconds(marks->stopped - marks->printed);
    // A search that missed ends the run with its error line instead.
    figures.found_all = marks->printed_text == "done";
    return figures;
}

// The first square at or after (x, y), going down, that holds dark and light pixels: a
// flat square has no match.
bench_screens::Picture textured_crop(const bench_screens::Picture& screen, std::uint32_t x,
                                     std::uint32_t y, std::uint32_t side) {
    for (; y + side < screen.height; y += side / 2) {
        bench_screens::Picture square = screen.crop(x, y, side, side);
        bool dark = false, light = false;
        for (std::size_t i = 0; i < square.rgba.size(); i += 4) {
            dark = dark || square.rgba[i] < 64;
            light = light || square.rgba[i] > 192;
        }
        if (dark && light) return square;
    }
    return screen.crop(x, screen.height - side, side, side);
}

struct Screen {
    std::string name;
    std::uint32_t width, height, side;
};

// One process: stores the templates, runs the script twice per screen size and prints a
// line per run.
int child(const std::string& label) {
    char pattern[] = "/tmp/dovrenik-script-image-bench-XXXXXX";
    const std::filesystem::path config = ::mkdtemp(pattern);
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    std::filesystem::create_directories(config / "dovrenik");
    std::ofstream(config / "dovrenik" / "settings.json") << "{\"find_image_threshold\": 0.85}\n";
    for (const Screen& size : {Screen{"1080p", 1920, 1080, 64}, Screen{"4K", 3840, 2160, 128}}) {
        const bench_screens::Picture screen = bench_screens::desktop(size.width, size.height);
        std::string script;
        for (int index = 0; index < 2; ++index) {
            const bench_screens::Picture templ = textured_crop(
                screen, size.width / (3 - index), size.height / (4 - 2 * index), size.side);
            auto png = encode_png(templ.rgba, size.side, size.side, PngCompression::Compact);
            if (!png.ok() ||
                !image_store::save_image(size.name + std::to_string(index), *png).ok()) {
                std::fprintf(stderr, "the templates could not be stored\n");
                return 1;
            }
        }
        for (int statement = 0; statement < 8; ++statement) {
            script += fmt::format("FIND_IMAGE {}{} x y\nIF x < 0\nERROR missed\nENDIF\n", size.name,
                                  statement % 2);
        }
        script += "PRINT done\n";
        ParseResult parsed = parse(script);
        if (!parsed.ok()) {
            std::fprintf(stderr, "the script does not parse\n");
            return 1;
        }
        auto desktop = std::make_shared<ScriptDesktop>();
        desktop->screen = std::make_shared<bench_screens::ServerLikeScreen>(screen);
        ScriptRunner runner;
        runner.set_desktop(desktop);
        for (int run = 1; run <= 2; ++run) {
            const RunFigures figures = run_once(runner, parsed.statements());
            std::printf(
                "  %-22s %-5s run %d: %7.1f ms start to script_stopped, %6.2f ms last "
                "statement to script_stopped%s\n",
                label.c_str(), size.name.c_str(), run, figures.whole_ms,
                figures.last_statement_to_stopped_ms,
                figures.found_all ? "" : " (a template was not found)");
            std::fflush(stdout);
        }
    }
    std::error_code ignored;
    std::filesystem::remove_all(config, ignored);
    return 0;
}

int run_child(const std::string& self, const std::string& label) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::execl(self.c_str(), self.c_str(), "--child", label.c_str(), nullptr);
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--child") return child(argv[2]);
    const std::string self = std::filesystem::canonical("/proc/self/exe").string();
    char pattern[] = "/tmp/dovrenik-script-image-cache-XXXXXX";
    const std::filesystem::path cache = ::mkdtemp(pattern);
    ::setenv("XDG_CACHE_HOME", cache.c_str(), 1);
    std::printf(
        "script_image_bench: 8 FIND_IMAGE + PRINT, each process runs it twice "
        "(run 2 is the warm peer)\n");
    int status = run_child(self, "process 1, no wisdom");
    if (status == 0) {
        // The first process's measurements may still be saving when it ends.
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        while (!std::filesystem::exists(cache / "dovrenik" / "fftwf-wisdom") &&
               Clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        std::printf(
            "  wisdom file: %s\n",
            std::filesystem::exists(cache / "dovrenik" / "fftwf-wisdom") ? "stored" : "missing");
        status = run_child(self, "process 2, stored wisdom");
    }
    std::error_code ignored;
    std::filesystem::remove_all(cache, ignored);
    return status;
}
