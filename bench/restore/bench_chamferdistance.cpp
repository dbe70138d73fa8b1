#include "foundation/JobsPool.h"
#include "restore/shared/ChamferDistance.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

using Orvex::DataStorage::chamferDistances;

namespace {

// A large round hole's depth: the disc's bounding box (radius 684, as on a 12 MP photo's object
// hole), the pixels outside the disc and beyond the box the seeds; threads as the argument.
void BM_ChamferDistanceDisc(benchmark::State& state)
{
    constexpr int r = 684, side = 2 * r + 1;
    std::vector<std::uint8_t> seeds(std::size_t(side) * side);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            seeds[std::size_t(y) * side + x] = (x - r) * (x - r) + (y - r) * (y - r) > r * r;
    const int saved = Orvex::parallelChunkLimit;
    Orvex::parallelChunkLimit = int(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(chamferDistances(seeds, side, side, true).data());
    Orvex::parallelChunkLimit = saved;
    state.SetItemsProcessed(state.iterations() * std::int64_t(side) * side);
}

} // namespace

BENCHMARK(BM_ChamferDistanceDisc)
    ->Name("ChamferDistance/disc684")
    ->Arg(1)
    ->Arg(15)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
