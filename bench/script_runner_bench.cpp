// A million statements through the runner: LOOP 1000 inside LOOP 1000 around ADD n 1,
// from the start of the run to its stopped callback. The target is at most 1 s.

#include <benchmark/benchmark.h>

#include <future>

#include "script/parser.hpp"
#include "script/script_runner.hpp"

namespace {

void BM_NestedLoopsOfAdd(benchmark::State& state) {
    const dovrenik::ParseResult parsed =
        dovrenik::parse("LOOP 1000\nLOOP 1000\nADD n 1\nEND\nEND\n");
    if (!parsed.ok()) {
        state.SkipWithError("the script does not parse");
        return;
    }
    dovrenik::ScriptRunner runner;
    for (auto _ : state) {
        auto finished = std::make_shared<std::promise<void>>();
        dovrenik::ScriptRunCallbacks callbacks;
        callbacks.stopped = [finished] { finished->set_value(); };
        runner.run(parsed.statements(), 1.0, 1, std::move(callbacks));
        finished->get_future().wait();
    }
    state.SetItemsProcessed(state.iterations() * 1'000'000);
}
BENCHMARK(BM_NestedLoopsOfAdd)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
