// The full-resolution fade of a structure line's strip where its two ends meet: a strip of 1200 x
// 240 pixels across a 2600 x 400 field (cells of 2), each half copied from beyond its own end and
// faded by half towards the copy from beyond the other, plainly or keeping the grain (the tone's
// and grains' box means over bands of rows). The slanted cases shear the strip by a pixel a row,
// so that a band of rows holds only a part of the strip's width.

#include "restore/engines/core/detail/CoarseGuide.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

using namespace Orvex::DataStorage;

namespace {

void BM_StripFade(benchmark::State& state)
{
    constexpr int w = 2600, h = 400, K = 2, x0 = 700, x1 = 1900, y0 = 80, y1 = 320, reach = 600;
    std::vector<std::uint8_t> rgb(std::size_t(w) * h * 3), known(std::size_t(w) * h, 1), content(known.size(), 1),
        forbidden(known.size(), 0), hole(known.size(), 0);
    std::mt19937 rng(5);
    for (auto& v : rgb)
        v = std::uint8_t(100 + (rng() & 63));
    const bool keepGrain = state.range(0) != 0;
    const int slant = int(state.range(1));
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            hole[std::size_t(y) * w + x + slant * (y - y0) - slant * (y1 - y0) / 2] = 1;
    CoarseGuide g;
    g.reduce(K, w, h, rgb.data(), known.data(), content.data(), forbidden.data(), CoarseGuide::Marks());
    g.beginFill();
    const int cw = g.width();
    for (int cy = y0 / K; cy < y1 / K; ++cy) {
        const int shift = (slant * (cy * K - y0) - slant * (y1 - y0) / 2) / K;
        for (int cx = x0 / K + shift; cx < x1 / K + shift; ++cx) {
            // Left half copied from beyond the left end, right half from beyond the right, each faded
            // towards the copy from beyond the other end.
            const int near = cx < (x0 + x1) / (2 * K) + shift ? -reach / K : reach / K;
            const int cell = cy * cw + cx;
            g.copied(cell, cell + near);
            if (keepGrain)
                g.fadeKeepingGrain(cell, cell - 2 * near, 0.5f);
            else
                g.fade(cell, cell - 2 * near, 0.5f);
        }
    }
    const auto isHole = [&](int x, int y) { return hole[std::size_t(y) * w + x] != 0; };
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<std::uint8_t> image = rgb;
        state.ResumeTiming();
        g.crossFade(image.data(), isHole, [](int, int) { return true; });
        benchmark::DoNotOptimize(image.data());
    }
    state.SetItemsProcessed(state.iterations() * (x1 - x0) * (y1 - y0));
}
BENCHMARK(BM_StripFade)->Name("CoarseGuide/stripFade/plain")->Args({0, 0})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StripFade)->Name("CoarseGuide/stripFade/keepingGrain")->Args({1, 0})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StripFade)->Name("CoarseGuide/stripFade/keepingGrainSlanted")->Args({1, 1})->Unit(benchmark::kMillisecond);

} // namespace
