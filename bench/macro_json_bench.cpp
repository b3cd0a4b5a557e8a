// Load plus save of a 100,000-step macro through its pretty JSON file: the time of
// reading the file, parsing it, writing the pretty text and writing the file, and the
// peak memory this takes beyond what the process held before, against the file's size.
// Targets: at most 300 ms together, peak at most 3x the file size.

#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>

#include "storage/schema.hpp"
#include "storage/schema_json.hpp"

namespace {

using namespace dovrenik;

// Writes one generated macro to a temporary file, then loads and saves it in five rounds and
// prints the best and mean time and the worst memory peak. Each round trims the heap, resets the
// kernel's high-water mark and reads the resident size, in that order, so that the later peak
// minus this size is the round's own. The save goes to a second file, which leaves the input
// unchanged for the next round.
MacroData recorded_macro(std::size_t steps) {
    MacroData macro = MacroData::create("ベンチマーク用マクロ");
    macro.description = "100,000 の操作";
    macro.folder = "bench";
    // The fixed seed gives the same sequence of waits and coordinates on each run, so figures from
    // two runs can be compared.
    std::mt19937 random(42);
    std::uniform_int_distribution<int> coordinate(0, 3839);
    std::uniform_int_distribution<int> delay(0, 40);
    macro.events.reserve(steps);
    for (std::size_t i = 0; i < steps; ++i) {
        const auto wait = static_cast<std::uint64_t>(delay(random));
        // Remainders 0 to 4 each give one kind of key, button or scroll step and 5 to 9 give
        // moves: 100,000 steps hold 50,000 moves.
        switch (i % 10) {
            case 0:
                macro.events.push_back(macro_event::KeyDown{wait, 65});
                break;
            case 1:
                macro.events.push_back(macro_event::KeyUp{wait, 65});
                break;
            case 2:
                macro.events.push_back(macro_event::MouseDown{wait, MouseButton::Left});
                break;
            case 3:
                macro.events.push_back(macro_event::MouseUp{wait, MouseButton::Left});
                break;
            case 4:
                macro.events.push_back(macro_event::Scroll{wait, 0, 0, 0, -1});
                break;
            default:
                macro.events.push_back(
                    macro_event::MouseMove{wait, coordinate(random), coordinate(random)});
        }
    }
    return macro;
}

long proc_status_kib(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // The field is passed with its colon; stol skips the blanks after it and stops before the
        // unit, so "VmRSS:    5120 kB" gives 5120.
        if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::string(field).size()));
    }
    return -1;
}

// Resets the kernel's high-water mark of resident memory to the current size.
void reset_peak_memory() {
    std::ofstream clear("/proc/self/clear_refs");
    // The text leaves the stream's buffer when the destructor closes the file on return, so the
    // mark is reset before the caller reads its starting size.
    clear << "5";
}

struct Timings {
    double load_ms = 0;
    double save_ms = 0;
};

double elapsed_ms(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since)
        .count();
}

bool load_and_save(const std::filesystem::path& path, Timings& timings) {
    const auto load_start = std::chrono::steady_clock::now();
    std::string text;
    {
        std::ifstream in(path, std::ios::binary);
        const auto size = std::filesystem::file_size(path);
        text.resize(size);
        in.read(text.data(), static_cast<std::streamsize>(size));
    }
    auto macro = read_macro_data(text);
    if (!macro.ok()) {
        std::fprintf(stderr, "read failed: %s\n", macro.error().message.c_str());
        return false;
    }
    // As a store does: the file's text is gone before the record is written again.
    std::string().swap(text);
    timings.load_ms = elapsed_ms(load_start);
    const auto save_start = std::chrono::steady_clock::now();
    const std::string written = write_json(*macro, JsonStyle::Pretty);
    std::ofstream out(path.string() + ".tmp", std::ios::binary | std::ios::trunc);
    out.write(written.data(), static_cast<std::streamsize>(written.size()));
    // Closed inside the timed part, so that flushing the last buffer counts as saving and a
    // failure there shows in the state returned below.
    out.close();
    timings.save_ms = elapsed_ms(save_start);
    return static_cast<bool>(out);
}

}  // namespace

int main() {
    constexpr std::size_t steps = 100'000;
    const auto directory =
        std::filesystem::temp_directory_path() / ("macro_json_bench." + std::to_string(getpid()));
    std::filesystem::create_directories(directory);
    const auto path = directory / "macro.json";
    {
        // The macro and its text live only inside this block; held longer, they would count in
        // each round's starting size.
        const std::string text = write_json(recorded_macro(steps), JsonStyle::Pretty);
        std::ofstream(path, std::ios::binary) << text;
    }
    const auto file_size = std::filesystem::file_size(path);
    malloc_trim(0);

    constexpr int rounds = 5;
    double best_ms = 1e9;
    Timings best_timings;
    double total_ms = 0;
    long worst_peak_kib = 0;
    for (int round = 0; round < rounds; ++round) {
        malloc_trim(0);
        reset_peak_memory();
        const long before_kib = proc_status_kib("VmRSS:");
        const auto start = std::chrono::steady_clock::now();
        Timings timings;
        if (!load_and_save(path, timings)) return 1;
        // Taken outside the call, so it also covers freeing the record and the written text on
        // return and can exceed load plus save.
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count();
        const long peak_kib = proc_status_kib("VmHWM:") - before_kib;
        // Compared before best_ms is lowered; afterwards the test could not succeed and the best
        // round's split would be lost.
        if (ms < best_ms) best_timings = timings;
        best_ms = std::min(best_ms, ms);
        total_ms += ms;
        worst_peak_kib = std::max(worst_peak_kib, peak_kib);
    }
    std::filesystem::remove_all(directory);

    // In KiB like the peak: a file of 10,000 KiB and a peak of 25,000 KiB print as 2.50x.
    const double file_kib = static_cast<double>(file_size) / 1024.0;
    std::printf("macro of %zu steps, file %.1f KiB\n", steps, file_kib);
    std::printf("load+save: best %.1f ms, mean %.1f ms over %d rounds (target <= 300 ms)\n",
                best_ms, total_ms / rounds, rounds);
    std::printf("best round: load %.1f ms, save %.1f ms\n", best_timings.load_ms,
                best_timings.save_ms);
    std::printf("peak memory above start: %ld KiB = %.2fx the file (target <= 3x)\n",
                worst_peak_kib, static_cast<double>(worst_peak_kib) / file_kib);
    return 0;
}
