#include "foundation/JobsPool.h"
#include "restore/engines/core/detail/AheadWorkers.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

using Orvex::DataStorage::AheadSearch;
using Orvex::DataStorage::AheadWorkers;

namespace {

// A full search of the small-details fill in parts: range(1) parts of range(2) steps of a
// little arithmetic each (2000 steps take about 3 us), on the calling thread and a crew of
// range(0) loops (0: no crew, every part in order). Measures the hand-over of the parts to the
// loops and the wait for the last one, which a loaded machine stretches; compare the loops
// against 0 at the same parts.
void BM_AheadWorkersRunParts(benchmark::State& state)
{
    const int loops = std::min(int(state.range(0)), Orvex::JobsPool::instance().threadCount());
    const unsigned parts = unsigned(state.range(1));
    const std::uint64_t steps = std::uint64_t(state.range(2));
    AheadWorkers crew;
    if (loops > 0 && !crew.start(loops, [](AheadSearch& s) { s.state.store(AheadSearch::kFinished); })) {
        state.SkipWithError("no job pool");
        return;
    }
    std::vector<std::uint64_t> out(std::size_t(parts) * 8);
    const std::function<void(unsigned)> part = [&](unsigned k) {
        std::uint64_t v = k + 1;
        for (std::uint64_t i = 0; i < steps; ++i)
            v = v * 6364136223846793005ULL + 1442695040888963407ULL;
        out[std::size_t(k) * 8] = v; // a line of its own per part
    };
    for (auto _ : state) {
        crew.runParts(parts, part);
        benchmark::DoNotOptimize(out.data());
    }
    crew.stop();
    state.SetItemsProcessed(state.iterations() * std::int64_t(parts));
}

} // namespace

BENCHMARK(BM_AheadWorkersRunParts)
    ->Name("AheadWorkers/runParts")
    ->ArgNames({"loops", "parts", "steps"})
    ->Args({0, 8, 2000})
    ->Args({7, 8, 2000})
    ->Args({14, 8, 2000})
    ->Args({0, 140, 20000})
    ->Args({14, 140, 20000})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
