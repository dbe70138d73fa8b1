#include "restore/engines/spot/PentimoreSpot.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

using namespace Orvex;
using namespace Orvex::Document::Filters;

namespace {

// The square the spot tool reads around a click of radius r (side 8r + 1, three float channels):
// noise texture with a magenta defect of radius r - 1 at its centre, which is not mild, so the
// source is sought over the ring and the read square.
struct Read
{
    int r, side;
    IPoint a;
    std::vector<float> buffer;
    explicit Read(int radius) : r(radius), side(8 * radius + 1), a(4 * radius, 4 * radius)
    {
        buffer.resize(std::size_t(side) * side * 3);
        std::uint32_t n = 7;
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x)
                for (int k = 0; k < 3; ++k) {
                    n = n * 1664525u + 1013904223u;
                    const bool defect = (x - a.x) * (x - a.x) + (y - a.y) * (y - a.y) <= (r - 1) * (r - 1);
                    buffer[(std::size_t(y) * side + x) * 3 + k] =
                        defect ? (k == 1 ? 0.0f : 1.0f) : 0.3f + 0.002f * float(x + y) + 0.1f * float(n >> 8) / float(1 << 24);
                }
    }
};

// The search for a defect's source, by spot radius (the tool's size / 2).
void BM_SpotDefectSource(benchmark::State& state)
{
    const Read read(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(findSpotSource(read.a, read.r, read.side, read.side, 3, read.buffer.data(), nullptr));
}
BENCHMARK(BM_SpotDefectSource)->Arg(7)->Arg(20)->Arg(50)->Unit(benchmark::kMillisecond)->UseRealTime();

// One whole click's work on the read square: the search and the healing.
void BM_SpotDefectClick(benchmark::State& state)
{
    const Read read(int(state.range(0)));
    std::vector<float> work;
    for (auto _ : state) {
        work = read.buffer;
        const IPoint b = findSpotSource(read.a, read.r, read.side, read.side, 3, work.data(), nullptr);
        spotPoissonHeal(read.a, b, read.r, true, read.side, read.side, 3, work.data(), nullptr);
        benchmark::DoNotOptimize(work.data());
    }
}
BENCHMARK(BM_SpotDefectClick)->Arg(7)->Arg(20)->Arg(50)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
