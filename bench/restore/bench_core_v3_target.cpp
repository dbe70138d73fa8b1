// ImageRestorerImpl1's target set-up (NeighbourhoodDistance::setTarget): the window of each
// target prepared once before its candidates are judged, for targets on the rim of a disc
// hole (rows partly known, above and below it) and for targets whose window is all known.

#include "restore/engines/core_v3/detail/NeighbourhoodDistance.h"
#include "restore/engines/core_v3/RestorerRecords.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

using namespace Orvex::ns_Pentimore_v3;

namespace {

void BM_SetTarget(benchmark::State& state)
{
    const int w = 300, h = 300, r = 90, halfW = 12;
    const bool rim = state.range(0) == 0;
    std::mt19937 rng(3);
    std::vector<std::uint32_t> px(std::size_t(w) * h);
    for (std::uint32_t& p : px)
        p = std::uint32_t(rng());
    std::vector<std::uint8_t> mask(px.size(), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if ((x - w / 2) * (x - w / 2) + (y - h / 2) * (y - h / 2) <= r * r)
                mask[std::size_t(y) * w + x] = 255;
    auto unknown = [&](int x, int y) { return mask[std::size_t(y) * w + x] != 0; };
    std::vector<NeighbourhoodDistance::Point> targets;
    for (int y = 1; y < h - 1; ++y)
        for (int x = 1; x < w - 1; ++x) {
            const bool onRim = unknown(x, y) && (!unknown(x - 1, y) || !unknown(x + 1, y) || !unknown(x, y - 1) ||
                                                 !unknown(x, y + 1));
            const bool farOut = x >= halfW && y >= halfW && x < 60 && y < 60;
            if (rim ? onRim : farOut)
                targets.push_back({x, y});
        }
    GaussKernel kernel;
    buildGaussKernel(kernel, halfW + 3);
    NeighbourhoodDistance d;
    d.reset(w, h, halfW, &kernel, mask.data(), 0, px.data(), w);
    std::size_t next = 0;
    for (auto _ : state) {
        const NeighbourhoodDistance::Point t = targets[next];
        next = next + 1 == targets.size() ? 0 : next + 1;
        d.setTarget(t.x, t.y);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}

} // namespace

BENCHMARK(BM_SetTarget)->Name("setTarget")->ArgName("allKnown")->Arg(0)->Arg(1);
