// Store speed: listing a large index, saving into a store of many macros, and a large
// macro through load and save. Each benchmark works in a private XDG_CONFIG_HOME.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include <fmt/core.h>

#include "storage/macro_store.hpp"
#include "storage/schema.hpp"

namespace dovrenik {
namespace {

// Times the macro store against folders filled beforehand, with the setup ahead of each measured
// loop. Every benchmark first builds the object that makes a temporary folder and points
// XDG_CONFIG_HOME at it, then fills the store, and the folder is deleted when the benchmark
// function returns. The variable belongs to the whole process, so that object has to come before
// the first store call and outlive the last.
class PrivateConfig {
  public:
    PrivateConfig() {
        // mkdtemp writes the folder's real name over the six X's, so this has to be a writable
        // array and not a pointer to a literal.
        char pattern[] = "/tmp/dovrenik-store-bench-XXXXXX";
        if (::mkdtemp(pattern) == nullptr) std::abort();
        root_ = pattern;
        ::setenv("XDG_CONFIG_HOME", root_.c_str(), 1);
    }
    ~PrivateConfig() {
        // With an error code to fill, a failed removal is ignored; an exception leaving a
        // destructor would end the program.
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }

  private:
    std::filesystem::path root_;
};

// An index of `count` entries, written as the store writes it; no macro files behind it.
std::filesystem::path make_index(std::size_t count) {
    auto folder = MacroStore::ensure_dir();
    if (!folder) std::abort();
    MacroIndex index;
    Timestamp when = Timestamp::now();
    for (std::size_t entry = 0; entry < count; ++entry) {
        // Entry n is dated n seconds before the first, so no two share a time and the list runs
        // from newest to oldest. Entries 0, 3, 6 and so on carry the group, 3,334 of 10,000.
        index.entries.push_back(
            MacroMeta{new_uuid(), fmt::format("マクロ {}", entry), 120,
                      Timestamp{when.seconds - static_cast<long>(entry), 0},
                      entry % 3 == 0 ? std::optional<std::string>("作業") : std::nullopt});
    }
    if (!MacroStore::write_index(*folder, index)) std::abort();
    return *folder;
}

void list_10000_entry_index(benchmark::State& state) {
    PrivateConfig config;
    make_index(10'000);
    for (auto _ : state) {
        auto listed = MacroStore::list();
        if (!listed || listed->size() != 10'000) state.SkipWithError("listing failed");
        benchmark::DoNotOptimize(listed);
    }
}
BENCHMARK(list_10000_entry_index)->Unit(benchmark::kMillisecond);

void save_into_1000_entry_store(benchmark::State& state) {
    PrivateConfig config;
    make_index(1'000);
    auto macro = MacroData::create("bench");
    for (int event = 0; event < 100; ++event) {
        macro.events.push_back(macro_event::MouseMove{10, event, event * 2});
    }
    for (auto _ : state) {
        if (!MacroStore::save(macro)) state.SkipWithError("save failed");
    }
}
BENCHMARK(save_into_1000_entry_store)->Unit(benchmark::kMillisecond);

void load_and_save_100000_event_macro(benchmark::State& state) {
    PrivateConfig config;
    auto macro = MacroData::create("large");
    for (std::uint64_t event = 0; event < 100'000; ++event) {
        if (event % 2 == 0) {
            macro.events.push_back(macro_event::MouseMove{event % 17, 1920, 1080});
        } else {
            macro.events.push_back(macro_event::KeyDown{event % 5, 65});
        }
    }
    // The first save, outside the timing, gives the loop a file to load.
    if (!MacroStore::save(macro)) std::abort();
    for (auto _ : state) {
        auto loaded = MacroStore::load(macro.id);
        // The order matters: a failed load ends the test before its result is dereferenced.
        if (!loaded || !MacroStore::save(*loaded)) state.SkipWithError("failed");
    }
}
BENCHMARK(load_and_save_100000_event_macro)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace dovrenik

BENCHMARK_MAIN();
