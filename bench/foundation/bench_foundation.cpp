#include "foundation/JobsPool.h"
#include "foundation/Lut3D.h"
#include "foundation/RectRegion.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <random>
#include <vector>

using namespace Orvex;

// Building an update area tile by tile, the way runners and pyramids do.
static void RegionAddTileGrid(benchmark::State& state)
{
    const int tiles = static_cast<int>(state.range(0));
    for (auto _ : state) {
        RectRegion g;
        for (int y = 0; y < tiles; ++y)
            for (int x = 0; x < tiles; ++x)
                g.add(IRect(x * 64, y * 64, x * 64 + 64, y * 64 + 64));
        benchmark::DoNotOptimize(g.boundingRect());
    }
}
BENCHMARK(RegionAddTileGrid)->Arg(8)->Arg(32);

static void RegionAddRandomOverlapping(benchmark::State& state)
{
    std::mt19937 rng(1);
    std::uniform_int_distribution<int> c(0, 2000), s(1, 300);
    std::vector<IRect> rects;
    for (int i = 0; i < state.range(0); ++i) {
        const int l = c(rng), t = c(rng);
        rects.emplace_back(l, t, l + s(rng), t + s(rng));
    }
    for (auto _ : state) {
        RectRegion g;
        for (const IRect& r : rects)
            g.add(r);
        benchmark::DoNotOptimize(g.size());
    }
}
BENCHMARK(RegionAddRandomOverlapping)->Arg(64)->Arg(256);

// Fixed cost of one parallel loop (queue, wake, wait) with trivial chunks.
static void ParallelForOverhead(benchmark::State& state)
{
    std::atomic<unsigned> sink{0};
    for (auto _ : state)
        JobsPool::parallelFor(0, 1024, [&](unsigned s, unsigned e) { sink.fetch_add(e - s, std::memory_order_relaxed); });
    benchmark::DoNotOptimize(sink.load());
}
BENCHMARK(ParallelForOverhead)->UseRealTime();

// Work of about `units` x 0.25 us that the compiler cannot drop.
static unsigned busyWork(unsigned seed, int units)
{
    unsigned x = seed | 1u;
    for (int i = 0; i < units * 200; ++i)
        x = x * 1664525u + 1013904223u;
    return x;
}

// A loop the way the restoration engines run theirs: a short parallel loop of 16 chunks of
// range(0) x 0.25 us each, then a serial step of 10 us, back to back. Range 1 = 1: every chunk
// on the caller (the serial time to compare with).
static void ParallelForShortLoops(benchmark::State& state)
{
    const int units = int(state.range(0));
    const int saved = parallelChunkLimit;
    if (state.range(1) == 1)
        parallelChunkLimit = 1;
    std::atomic<unsigned> sink{0};
    for (auto _ : state) {
        JobsPool::parallelFor(0, 16, [&](unsigned s, unsigned e) {
            for (unsigned i = s; i < e; ++i)
                sink.fetch_add(busyWork(i, units), std::memory_order_relaxed);
        });
        sink.fetch_add(busyWork(7, 40), std::memory_order_relaxed);
    }
    parallelChunkLimit = saved;
    benchmark::DoNotOptimize(sink.load());
}
BENCHMARK(ParallelForShortLoops)->ArgsProduct({{4, 16, 64}, {1, 0}})->UseRealTime();

template <bool Tetrahedral>
static void LutLookup(benchmark::State& state)
{
    Lut3D lut(33, 3, 3);
    std::mt19937 rng(2);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    for (float& v : lut.values())
        v = u(rng);
    std::vector<float> pixels(3 * 4099);
    for (float& v : pixels)
        v = u(rng);
    for (auto _ : state) {
        for (size_t i = 0; i < pixels.size(); i += 3) {
            float* p = &pixels[i];
            if (Tetrahedral)
                lut.tetrahedral(p, p);
            else
                lut.trilinear(p, p);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 4099);
}
BENCHMARK_TEMPLATE(LutLookup, false)->Name("Lut3D/trilinear");
BENCHMARK_TEMPLATE(LutLookup, true)->Name("Lut3D/tetrahedral");
